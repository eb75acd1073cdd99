#pragma once
// The one web context of the process: our profile folders and extension.
typedef struct _WebKitWebContext WebKitWebContext;

namespace webkit {

// Made on first use: profile under $XDG_DATA_HOME/tabrelle and
// $XDG_CACHE_HOME/tabrelle, our extension from the program folder
// ($TABRELLE_WEBEXT_DIR overrides).
WebKitWebContext* Context();

}  // namespace webkit
