// Runs in the extension's own script world of every frame: page scripts
// cannot reach these functions, nor the messages they send.
//
// Two parts. This first one runs as each document starts, before the
// page's own scripts: only the listeners that must come first, and what
// they need. The bridge proper (below the mark) is made the first time the
// document is asked anything: making it costs more than a small page's
// own scripts, and most documents are never asked.
(function () {
  const boot = { lastClick: { href: '', target: '' }, stripUnload: false };
  // A frame's first empty window is kept for the document that follows it
  // when that one is of the same origin, with our listeners on it: only
  // the listeners of the document shown now answer.
  function current() { return typeof __tbl_boot !== 'undefined' && __tbl_boot === boot; }
  function send(rec) { __tbl_native_send(rec); }
  // The engine's id of a frame element's frame: touching its window makes
  // our world there, which records the id.
  function frameIdOf(f) {
    try {
      const w = f.contentWindow;
      return w && typeof w.__tbl_frame_id === 'number' ? w.__tbl_frame_id : 0;
    } catch (e) { return 0; }
  }
  boot.frameIdOf = frameIdOf;
  // '.' when a link of this document was clicked to url; else the frame
  // elements that load url (by their source), as [name, engine frame id]
  // (0 when the frame's window cannot be read); null when none does.
  boot.locate = function (url, target) {
    if (target && target !== '_self') return null;
    const last = boot.lastClick;
    if (last.href === url && (last.target === '' || last.target === '_self')) return '.';
    const found = [];
    for (const f of document.querySelectorAll('iframe,frame')) {
      let src = '';
      try { src = new URL(f.getAttribute('src') || '', document.baseURI).href; } catch (e) {}
      if (src === url) found.push([f.name || f.id || '', frameIdOf(f)]);
    }
    return found.length ? found : null;
  };
  document.addEventListener('click', (ev) => {
    const a = ev.target && ev.target.closest ? ev.target.closest('a[href],area[href]') : null;
    boot.lastClick = a ? { href: a.href, target: a.target || '' } : { href: '', target: '' };
  }, true);
  // The menu's element and what a host reads of it go ahead of the
  // engine's menu request (see context below).
  document.addEventListener('contextmenu', (ev) => { __tbl_bridge().context(ev); }, true);
  // The top's title goes with its load, and again when the page's own load
  // handlers (which run after this one) change it: the UI completes the
  // page with it, without asking.
  window.addEventListener('load', () => {
    if (!current()) return;
    let told = String(document.title);
    send({ kind: 'load', url: document.URL, title: told });
    const root = document.head || document.documentElement;
    if (window !== window.top || !root) return;
    const watch = new MutationObserver(() => {
      const now = String(document.title);
      if (now === told || !current()) return;
      told = now;
      send({ kind: 'title', title: now });
    });
    watch.observe(root, { subtree: true, childList: true, characterData: true });
    setTimeout(() => watch.disconnect(), 0);
  }, false);
  // A form posted as fields: its body goes ahead of the navigation, which
  // the UI decides with it. Other encodings are not rebuilt here.
  document.addEventListener('submit', (ev) => {
    const f = ev.target;
    if (!f || String(f.method).toLowerCase() !== 'post') return;
    if (String(f.enctype).toLowerCase() !== 'application/x-www-form-urlencoded') return;
    try {
      const body = new URLSearchParams(new FormData(f, ev.submitter || null)).toString();
      send({ kind: 'post', url: new URL(f.action, document.baseURI).href, body: body });
    } catch (e) {}
  }, true);
  // Once the host took the page's unload handler away, no leaving handler
  // of the page runs: ours was added before any of the page's, and stops
  // the event before it reaches them.
  for (const type of ['beforeunload', 'pagehide', 'unload']) {
    window.addEventListener(type, (ev) => { if (boot.stripUnload && current()) ev.stopImmediatePropagation(); }, true);
  }
  return boot;
})()
//@bridge
(function () {
  // Handles given to the UI: each hand-out is counted, and a handle goes
  // when the UI has given back as many as it was handed.
  const objs = new Map();
  const ids = new Map();
  const issued = new Map();
  let nextHandle = 1;
  const listening = new Map();
  const cancelling = new Set();
  let bypass = false;
  // What the document's first part keeps: the last link clicked, whether
  // the page's leaving handlers are stopped, and where frames are.
  const boot = __tbl_boot;
  let lastSeq = 0;
  const seqs = new WeakMap();
  // Clicks held for the UI's answer, by event number: what a replay needs.
  const held = new Map();
  const longNames = {
    'http:': 'HyperText Transfer Protocol',
    'https:': 'HyperText Transfer Protocol with Privacy',
    'ftp:': 'File Transfer Protocol',
    'file:': 'File Protocol',
    'mailto:': 'Mail To Protocol',
    'javascript:': 'JavaScript Protocol',
    'about:': 'About Protocol',
  };
  const mimeNames = {
    jpg: 'JPEG Image', jpeg: 'JPEG Image', jpe: 'JPEG Image', gif: 'GIF Image', png: 'PNG Image',
    bmp: 'Bitmap Image', ico: 'Icon', svg: 'SVG Document', webp: 'WebP Image', tif: 'TIFF Image',
    tiff: 'TIFF Image', htm: 'HTML Document', html: 'HTML Document',
    avi: 'AVI Movie', mpg: 'MPEG Movie', mpeg: 'MPEG Movie', mov: 'MOV Movie', wmv: 'WMV Movie',
  };
  function handle(o) {
    let i = ids.get(o);
    if (i === undefined) { i = nextHandle++; objs.set(i, o); ids.set(o, i); }
    issued.set(i, (issued.get(i) || 0) + 1);
    return i;
  }
  function release(h, count) {
    const left = (issued.get(h) || 0) - count;
    if (left > 0) { issued.set(h, left); return; }
    issued.delete(h);
    const o = objs.get(h);
    objs.delete(h);
    if (o !== undefined) ids.delete(o);
    for (const [key, l] of listening) {
      if (key.startsWith(h + ':')) { l.o.removeEventListener(l.type, l.fn, false); listening.delete(key); }
    }
    for (const key of cancelling) if (key.startsWith(h + ':')) cancelling.delete(key);
  }
  function out(v) {
    if (v === undefined) return { k: 'u' };
    if (v === null) return { k: 'n' };
    switch (typeof v) {
      case 'string': return { k: 's', v: v };
      case 'number': return { k: 'd', v: v };
      case 'boolean': return { k: 'b', v: v };
      case 'function': return { k: 's', v: String(v) };
      case 'bigint': return { k: 'd', v: Number(v) };
    }
    return { k: 'o', v: handle(v), doc: isDocument(v) };
  }
  // A window of another origin throws on most reads.
  function isDocument(o) { try { return o.nodeType === 9; } catch (e) { return false; } }
  // A document's own address counts as its href (its nameProp is the file name).
  function urlOf(o) { return String((isDocument(o) ? o.URL : o.href || o.src) || ''); }
  function lastSegment(u) {
    try {
      const p = new URL(u, document.baseURI).pathname;
      return decodeURIComponent(p.substring(p.lastIndexOf('/') + 1));
    } catch (e) { return ''; }
  }
  function protocolOf(o) {
    try { return new URL(urlOf(o) || document.URL, document.baseURI).protocol; } catch (e) { return ''; }
  }
  // Names compare without regard to case, as automation callers expect.
  function realName(o, name) {
    if (name in o) return name;
    const low = name.toLowerCase();
    for (let p = o; p; p = Object.getPrototypeOf(p)) {
      for (const k of Object.getOwnPropertyNames(p)) if (k.toLowerCase() === low) return k;
    }
    return null;
  }
  // Members whose meaning we compute: the names old documents expect.
  const computed = {
    nameprop: (o) => lastSegment(urlOf(o)),
    protocollong: (o) => { const p = protocolOf(o); return longNames[p] || (p ? p.slice(0, -1).toUpperCase() + ' Protocol' : ''); },
    protocol: (o) => (o.nodeType === 9 ? (longNames[o.location ? o.location.protocol : ''] || '') : o.protocol),
    mimetype: (o) => {
      if (o.nodeType === 9) return (mimeNames.html);
      const n = lastSegment(urlOf(o)); const dot = n.lastIndexOf('.');
      const ext = dot >= 0 ? n.slice(dot + 1).toLowerCase() : '';
      return mimeNames[ext] || (ext ? ext.toUpperCase() + ' File' : '');
    },
    outertext: (o) => (o.nodeType === 9 ? o.body && o.body.innerText : o.innerText),
    parentwindow: (o) => o.defaultView,
    frames: (o) => (o.nodeType === 9 ? o.defaultView.frames : o.frames),
    length: (o) => o.length,
    onunload: (o) => {
      if (ownWindowTarget(o)) return __tbl_page_unload(false);
      const w = o.nodeType === 9 ? o.defaultView : o;
      return w && w.onunload ? String(w.onunload) : null;
    },
    // An element's readyState is its document's, as old documents report it.
    readystate: (o) => ('readyState' in o ? o.readyState : (o.ownerDocument ? o.ownerDocument.readyState : undefined)),
    selection: (o) => (o.nodeType === 9 ? selectionOf(o) : o.selection),
  };
  // This frame's window, document or body: their unload handler is the
  // page's own, in the page's script world.
  function ownWindowTarget(o) {
    return o === window || o === document || o === document.body ||
      (o && o.nodeType === 1 && o.ownerDocument === document && o.tagName.toLowerCase() === 'frameset');
  }
  // The document's selection as old documents give it: a type ("None" or
  // "Text") and createRange() with the selected text and its HTML.
  function selectionOf(doc) {
    const sel = doc.defaultView ? doc.defaultView.getSelection() : null;
    const none = !sel || sel.rangeCount === 0 || sel.isCollapsed;
    return {
      type: none ? 'None' : 'Text',
      createRange() {
        let text = '', html = '';
        if (!none) {
          text = sel.toString();
          const box = doc.createElement('div');
          for (let i = 0; i < sel.rangeCount; ++i) box.appendChild(sel.getRangeAt(i).cloneContents());
          html = box.innerHTML;
        }
        return { text: text, htmlText: html };
      },
      empty() { if (sel) sel.removeAllRanges(); },
    };
  }
  function get(o, name) {
    const c = computed[name.toLowerCase()];
    if (c && !(name in o && name.toLowerCase() === 'length')) return c(o);
    const r = realName(o, name);
    if (r === null) return undefined;
    return o[r];
  }
  function call(o, name, args) {
    const low = name.toLowerCase();
    if (low === 'item' && typeof o.item === 'function') {
      const a = args[0];
      return typeof a === 'number' ? o.item(a) : (o.namedItem ? o.namedItem(String(a)) : o[a]);
    }
    if (low === 'item' && o.window === o) {
      // A window's frames by number or name.
      const a = args[0];
      const w = typeof a === 'number' ? o[a] : o[String(a)];
      return w && w.window === w ? w : null;
    }
    if (low === 'click' && o.click) { bypass = true; try { o.click(); } finally { bypass = false; } return undefined; }
    if (low === 'getattribute' && o.getAttribute) {
      const v = get(o, String(args[0]));
      return v === undefined ? o.getAttribute(String(args[0])) : v;
    }
    const r = realName(o, name);
    if (r === null || typeof o[r] !== 'function') throw new Error('no method ' + name);
    return o[r].apply(o, args);
  }
  function send(rec) { __tbl_native_send(rec); }
  // One row per item of a collection, one column per name asked: "*" is
  // the element itself, "fileSize" the address whose size the UI knows.
  // The cells travel as one text (crossing as many values costs far more):
  // each a kind letter and its value, separated by U+001F; a backslash and
  // U+001F inside a text are sent as two backslashes and as backslash x.
  const SEP = '\u001f';
  function esc(t) {
    return t.indexOf('\\') < 0 && t.indexOf(SEP) < 0 ? t : t.replace(/[\\\u001f]/g, (c) => (c === '\\' ? '\\\\' : '\\x'));
  }
  function cell(v) {
    if (v === null || v === undefined) return 'n';
    switch (typeof v) {
      case 'string': return 's' + esc(v);
      case 'number': return 'd' + String(v);
      case 'boolean': return v ? 'b1' : 'b0';
      case 'function': return 's' + esc(String(v));
      case 'bigint': return 'd' + String(Number(v));
    }
    return 'n';
  }
  function rows(coll, names) {
    const cells = [];
    let count = 0;
    if (coll) {
      for (const el of Array.from(coll)) {
        ++count;
        for (const n of names) {
          if (n === '*') { cells.push('h' + handle(el)); continue; }
          if (n.toLowerCase() === 'filesize') { cells.push('u' + esc(urlOf(el))); continue; }
          let v;
          try { v = get(el, n); } catch (e) { v = undefined; }
          cells.push(cell(v));
        }
      }
    }
    return { k: 't', v: cells.join(SEP), rows: count, cols: names.length };
  }
  // What the sinks read of every page, sent once the engine has reported
  // the page finished: reading the links' texts lays the page out, which
  // must not hold up its load.
  function summary() {
    const d = document;
    return {
      counts: [d.links.length, d.images.length, d.scripts.length, d.forms.length, d.all.length],
      links: rows(d.links, ['href', 'innerText']),
      images: rows(d.images, ['src', 'nameProp', 'fileSize']),
      scripts: rows(d.scripts, ['outerHTML']),
    };
  }
  // The default action of a held click, without running the page's click
  // handlers again: a link is followed through a fresh anchor that no page
  // listener can hear, with the click's modifier keys and button.
  function replay(info) {
    const t = info.target;
    if (!t || !t.isConnected) return false;
    const init = {
      bubbles: false, cancelable: true, view: window, detail: 1, button: info.button,
      shiftKey: info.shift, ctrlKey: info.ctrl, altKey: info.alt, metaKey: info.meta,
    };
    const link = t.closest ? t.closest('a[href],area[href]') : null;
    if (link) {
      const a = document.createElement('a');
      a.href = link.href;
      for (const n of ['target', 'download', 'rel', 'referrerpolicy']) {
        if (link.hasAttribute(n)) a.setAttribute(n, link.getAttribute(n));
      }
      a.dispatchEvent(new MouseEvent('click', init));
      return true;
    }
    const c = t.closest ? t.closest('input,button,summary,label') : null;
    if (!c) return false;
    const tag = c.tagName.toLowerCase();
    const kind = String(c.type || '').toLowerCase();
    if (tag === 'label') {
      if (c.control) { bypass = true; try { c.control.click(); } finally { bypass = false; } }
    } else if (tag === 'summary') {
      const d = c.parentElement;
      if (d && d.tagName.toLowerCase() === 'details') d.open = !d.open;
    } else if (kind === 'checkbox' || kind === 'radio') {
      c.checked = kind === 'radio' ? true : !c.checked;
      c.dispatchEvent(new Event('input', { bubbles: true }));
      c.dispatchEvent(new Event('change', { bubbles: true }));
    } else if ((kind === 'submit' || kind === 'image') && c.form) {
      c.form.requestSubmit(c);
    } else if (kind === 'reset' && c.form) {
      c.form.reset();
    }
    return false;
  }
  function listener(h, type) {
    return function (ev) {
      if (bypass) return;
      let seq = seqs.get(ev);
      if (seq === undefined) { seq = ++lastSeq; seqs.set(ev, seq); }
      const key = h + ':' + type;
      // Held only where the UI asked for it; the page's own handlers have
      // run or will run once either way.
      const hold = type === 'click' && cancelling.has(key);
      if (hold) {
        if (!held.has(seq)) {
          held.set(seq, {
            target: ev.target, prevented: ev.defaultPrevented, button: ev.button || 0,
            shift: !!ev.shiftKey, ctrl: !!ev.ctrlKey, alt: !!ev.altKey, meta: !!ev.metaKey,
          });
          if (held.size > 32) held.delete(held.keys().next().value);
        }
        ev.preventDefault();
      }
      let t = ev.target;
      while (t && t.nodeType !== 1 && t.parentNode) t = t.parentNode;
      send({
        kind: 'event', seq: seq, h: h, type: type, src: t && t.nodeType === 1 ? handle(t) : 0,
        button: ev.button || 0, ctrl: !!ev.ctrlKey, shift: !!ev.shiftKey, alt: !!ev.altKey,
        keyCode: ev.keyCode || 0, x: ev.clientX || 0, y: ev.clientY || 0, cancelled: hold,
        message: String(ev.message || ''), url: String(ev.filename || ''), line: ev.lineno || 0,
      });
    };
  }
  const api = {
    root(which) { return handle(which === 'window' ? window : document); },
    release: release,
    req(op, h, name, args) {
      try {
        // Of the frame's document, asked without a handle of it.
        if (op === 'summary') return { k: 'm', v: summary() };
        const o = objs.get(h);
        if (o === undefined || o === null) return { k: 'e', v: 'object gone' };
        for (const a of args || []) {
          if (a && typeof a === 'object' && 'h' in a && !objs.has(a.h)) return { k: 'e', v: 'object gone' };
        }
        args = (args || []).map((a) => (a && typeof a === 'object' && 'h' in a ? objs.get(a.h) : a));
        switch (op) {
          case 'get': return out(get(o, name));
          case 'getcall': {
            // A read that may be a method call: one request either way.
            const v = get(o, name);
            return v !== undefined ? out(v) : out(call(o, name, args));
          }
          case 'put': {
            if (name.toLowerCase() === 'onunload' && ownWindowTarget(o) &&
                (args[0] === null || args[0] === undefined || args[0] === '')) {
              __tbl_page_unload(true);
              boot.stripUnload = true;
              return { k: 'u' };
            }
            const r = realName(o, name) || name; o[r] = args[0]; return { k: 'u' };
          }
          case 'call': return out(call(o, name, args));
          case 'listen': {
            // One request for every event type a sink needs.
            for (const type of name.split(',')) {
              const key = h + ':' + type;
              if (!type || listening.has(key)) continue;
              const fn = listener(h, type);
              listening.set(key, { o: o, type: type, fn: fn });
              o.addEventListener(type, fn, false);
            }
            return { k: 'u' };
          }
          case 'replay': {
            // The UI let a held click through: its default action, once,
            // unless the page cancelled it itself.
            const info = held.get(args[0]);
            held.delete(args[0]);
            return out(!!(info && !info.prevented && replay(info)));
          }
          case 'drop': held.delete(args[0]); return { k: 'u' };
          case 'handles': return out(objs.size);
          case 'collect': {
            const names = String(args[0] || '').split(',').map((n) => n.trim()).filter((n) => n);
            return rows(get(o, name), names);
          }
          case 'values': {
            // Several members in one round trip; "a.b" reads b of a.
            const names = String(args[0] || '').split(',').map((n) => n.trim()).filter((n) => n);
            const cells = names.map((n) => {
              let v = o;
              try {
                for (const step of n.split('.')) {
                  if (v === null || v === undefined) break;
                  v = get(v, step.trim());
                }
              } catch (e) { v = undefined; }
              if (v !== null && typeof v === 'object') return (isDocument(v) ? 'D' : 'h') + handle(v);
              return cell(v);
            });
            return { k: 't', v: cells.join(SEP), rows: 1, cols: names.length };
          }
          case 'frameof': {
            // Which frame a window or document is: '.' for this frame's own;
            // else its frame element's name, source and engine frame id (one
            // text, U+001F between them), for the UI to reach that frame's
            // own document (another origin's cannot be read from here).
            if (o === window || o === document) return out('.');
            for (const f of document.querySelectorAll('iframe,frame')) {
              let doc = null;
              try { doc = f.contentDocument; } catch (e) {}
              if (f.contentWindow !== o && (doc === null || doc !== o)) continue;
              let src = '';
              try { src = new URL(f.getAttribute('src') || '', document.baseURI).href; } catch (e) {}
              return out([f.getAttribute('name') || '', src, String(boot.frameIdOf(f))].join(SEP));
            }
            return out(null);
          }
          case 'hook': {
            // A sink per element of a collection, in one request: its
            // events heard and its click held (or not), as listen and
            // cancel do for one; the elements go back as collect's rows.
            const coll = get(o, name);
            const table = rows(coll, ['*']);
            const types = String(args[0] || '').split(',').filter((t) => t);
            if (coll) {
              for (const el of Array.from(coll)) {
                const eh = ids.get(el);
                if (eh === undefined) continue;
                for (const type of types) {
                  const key = eh + ':' + type;
                  if (listening.has(key)) continue;
                  const fn = listener(eh, type);
                  listening.set(key, { o: el, type: type, fn: fn });
                  el.addEventListener(type, fn, false);
                }
                if (args[1]) cancelling.add(eh + ':click'); else cancelling.delete(eh + ':click');
              }
            }
            return table;
          }
          case 'cancel': {
            const key = h + ':' + name;
            if (args[0]) cancelling.add(key); else cancelling.delete(key);
            return { k: 'u' };
          }
        }
        return { k: 'e', v: 'bad op' };
      } catch (e) {
        return { k: 'e', v: String(e && e.message || e) };
      }
    },
    locate: boot.locate,
  };
  // Tells the UI which element a context menu is for, before the engine
  // asks the UI for the menu, with what a host reads to build its menu:
  // while it answers, the page cannot be asked. Answers are triples of
  // (object handle, member, value); a member with "()" is a method's result.
  const contextNames = ['tagName', 'type', 'href', 'src', 'mimeType', 'nameProp', 'id', 'name', 'innerText',
    'protocol', 'protocolLong', 'alt', 'title', 'value', 'readyState', 'className'];
  api.context = function (ev) {
    let t = ev.target;
    while (t && t.nodeType !== 1 && t.parentNode) t = t.parentNode;
    const el = t && t.nodeType === 1 ? t : null;
    const keys = new Map();
    const held = [];
    const cells = [];
    function key(o) {
      let h = keys.get(o);
      if (h === undefined) { h = handle(o); keys.set(o, h); held.push(h); }
      return 'd' + h;
    }
    function answer(o, member, value) { cells.push(key(o), 's' + esc(member), value); }
    function object(o) { return o ? 'h' + handle(o) : 'n'; }
    const active = document.activeElement;
    for (const o of [el, active]) {
      if (!o) continue;
      for (const n of contextNames) {
        let v;
        try { v = get(o, n); } catch (e) { v = undefined; }
        answer(o, n, typeof v === 'object' && v !== null ? 'n' : cell(v));
      }
    }
    answer(document, 'activeElement', object(active));
    answer(document, 'body', object(document.body));
    const sel = selectionOf(document);
    answer(document, 'selection', object(sel));
    answer(sel, 'type', cell(sel.type));
    const range = sel.createRange();
    answer(sel, 'createRange()', object(range));
    answer(range, 'text', cell(range.text));
    answer(range, 'htmlText', cell(range.htmlText));
    send({ kind: 'context', src: el ? Number(key(el).slice(1)) : 0, held: held.join(','),
      answers: { k: 't', v: cells.join(SEP), rows: cells.length / 3, cols: 3 } });
  };
  return api;
})()
