// The panel's list of document sinks: filled as browser objects start
// navigating, emptied at each navigation, cleaned up and renumbered after a
// page has finished.
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle {

// An index outside the list raises kErrSubscript before the vector is touched. An empty slot gets
// a new sink on its first use, so even a read can change the list. The returned reference holds no
// share in the sink and goes stale once the slot is reset or the list is cleared.
cClassOIESink& cSinkArrayClass::Sink(std::int32_t document) {
    if (!sinkArrayDimensioned || document < 0 || static_cast<size_t>(document) >= oIESinkArray.size())
        RaiseError(kErrSubscript);
    auto& slot = oIESinkArray[static_cast<size_t>(document)];
    if (!slot) slot = std::make_shared<cClassOIESink>();
    return *slot;
}

// Calls Sink first for its range check and its filling of an empty slot, then hands out a share in
// the sink. Callers that let events run use this form, because the sink then outlives an emptying
// of the list in the middle of their call.
std::shared_ptr<cClassOIESink> cSinkArrayClass::SinkHeld(std::int32_t document) {
    Sink(document);
    return oIESinkArray[static_cast<size_t>(document)];
}

// The bound is inclusive: an upper of 3 gives four slots, and 0 gives one. A negative upper leaves
// the list undimensioned, after which Sink raises for whatever index it is given. New slots start
// out null and are filled by Sink.
void cSinkArrayClass::reDimSinkArray(std::int16_t upper, bool preserve) {
    if (upper < 0) {
        oIESinkArray.clear();
        sinkArrayDimensioned = false;
        return;
    }
    if (!preserve) oIESinkArray.clear();
    oIESinkArray.resize(static_cast<size_t>(upper) + 1);
    sinkArrayDimensioned = true;
}

// Answers whether the list holds something to append after, and at which index. With bounds 0 to 2
// it gives 3 and true. A lone slot without a browser gives 0 and false, so that the caller reuses
// slot 0 instead of growing the list.
bool cSinkArrayClass::CheckSink_Array(std::int16_t& nextIndex) {
    try {
        std::int16_t ub = UboundSink_Array();
        nextIndex = ub;
        if (ub == -1) {
            nextIndex = 0;
            return false;
        }
        if (ub == 0) {
            if (Sink(0).Is_pDispNothing()) return false;
            nextIndex = 1;
            return true;
        }
        nextIndex = static_cast<std::int16_t>(ub + 1);
        return true;
    } catch (...) {
        return false;
    }
}

bool cSinkArrayClass::Add_oIESink(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                                  std::int16_t panel) {
    try {
        if (Flags.AppClosing || Dying) return false;
        CheckPanelNumber(panel, "Add_oIESink");
        std::int16_t target = 0;
        // Three cases choose the slot: an undimensioned list is given slot 0, a list in use grows
        // by one with its sinks preserved, and a lone unused slot 0 is taken over as it is.
        if (UboundSink_Array() == -1) {
            reDimSinkArray(0, false);
            Sink(0);
        } else if (CheckSink_Array(target)) {
            // While this is set, Timer_UpdateSinkArray starts no pass over the list.
            UpdatingSinkArray = true;
            reDimSinkArray(target, true);
            oIESinkArray[static_cast<size_t>(target)] = std::make_shared<cClassOIESink>();
        } else {
            target = 0;
        }
        SinkHeld(target)->SetBrowser(browser, value, targetFrame, target, panel);
        // Clearing the flag also ends a document pass of UpdateSinkArray_Sub that was yielding
        // when this sink was added; that pass tests the flag after its yield.
        UpdatingSinkArray = false;
        return true;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Add_oIESink Module");
        return false;
    }
}

// Compares the interface pointers as they stand and returns the first matching index. A null
// browser matches nothing, because sinks without a browser are passed over; an error also gives
// -1.
std::int16_t cSinkArrayClass::checkSinkArray_pDisp(IDispatch* browser, std::int16_t) {
    try {
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) {
            ComPtr<IDispatch> b = Sink(i).pWBSink();
            if (b && b.get() == browser) return i;
        }
        return -1;
    } catch (...) {
        return -1;
    }
}

std::int16_t cSinkArrayClass::checkSinkArrayforHWND(std::uintptr_t hWnd, std::int16_t panel) {
    try {
        CheckPanelNumber(panel, "checkSinkArrayforHWND");
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i)
            if (Sink(i).hwnd() == hWnd) return i;
        return -1;
    } catch (...) {
        return -1;
    }
}

void cSinkArrayClass::ClearSinkArray(std::int16_t panel) {
    try {
        CheckPanelNumber(panel, "ClearSinkArray");
        UpdatingSinkArray = true;
        std::int16_t next = 0;
        // The sinks are told to let go before their slots are dropped. A lone slot without a
        // browser skips this and is simply replaced below.
        if (CheckSink_Array(next)) {
            for (auto& s : oIESinkArray) {
                if (s) s->KillMe();
                s.reset();
            }
        }
        // The list ends with one fresh sink in slot 0, not undimensioned as after Kill_oIE_Array,
        // so slot 0 can be used at once.
        reDimSinkArray(0, false);
        Sink(0);
        UpdatingSinkArray = false;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ClearSinkArray Module");
    }
}

// A sink is kept if it has a browser, is not marked Hurt, has a document URL and is the first in
// the list with its browser. With browsers A, B, A, index 2 is refused because index 0 already
// holds A. An error, such as the list shrinking during the reads, counts as not kept.
bool cSinkArrayClass::IsSinkKept(std::int32_t document) {
    try {
        const std::shared_ptr<cClassOIESink> held = SinkHeld(document);
        cClassOIESink& s = *held;
        if (s.IsSinkNothing() || s.Hurt || s.DocURL().empty()) return false;
        if (document > 0) {
            ComPtr<IDispatch> mine = s.pWBSink();
            for (std::int32_t j = 0; j < document; ++j)
                if (Sink(j).pWBSink().get() == mine.get()) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void cSinkArrayClass::UpdateSinkArray_Sub(bool updateDocuments, bool cull) {
    // A yield may let the panel go; keep the object until this ends.
    auto keep = weak_from_this().lock();
    try {
        if (OnStopFired) return;
        // A call that finds the flag set does no work of its own. It clears the flag, which stops
        // a document pass further up the stack at its next check.
        if (UpdatingSinkArray) {
            UpdatingSinkArray = SinkRefreshRunning = false;
            return;
        }
        UpdatingSinkArray = true;
        // Closes the gaps in place. Take A, x, B, x, C, where x is not kept: B moves to 1, then C
        // moves to 2, and at 3 nothing more is found, so the list is cut to A, B, C.
        if (cull) {
            std::int16_t ub = UboundSink_Array();
            for (std::int16_t i = 0; i <= ub; ++i) {
                PanelDoEvents();
                // The bound is read again after the yield, since ub may by now be larger than the
                // list.
                if (i > UboundSink_Array()) break;
                if (IsSinkKept(i)) continue;
                // If slot 0 is not kept, the whole list is given up and one empty slot remains.
                if (i == 0) {
                    reDimSinkArray(0, false);
                    break;
                }
                std::int16_t j = static_cast<std::int16_t>(i + 1);
                bool found = false;
                for (; j <= ub && j <= UboundSink_Array(); ++j) {
                    PanelDoEvents();
                    if (IsSinkKept(j)) {
                        found = true;
                        break;
                    }
                }
                // The reads let events run: a navigation may have emptied the list.
                if (i > UboundSink_Array() || (found && j > UboundSink_Array())) break;
                if (!found) {
                    reDimSinkArray(static_cast<std::int16_t>(i - 1), true);
                    break;
                }
                auto moved = oIESinkArray[static_cast<size_t>(j)];
                oIESinkArray[static_cast<size_t>(i)] = moved;
                // Slots i and j now share this sink. The mark makes IsSinkKept refuse it at j, so
                // it is not moved a second time.
                moved->Hurt = true;
                moved->WebNum = i;
                moved->UpdateWebNum();
            }
        }
        // Takes the marks back; left in place, they would make the next cull drop the sinks that
        // were just moved.
        for (auto& s : oIESinkArray)
            if (s) s->Hurt = false;
        if (!updateDocuments) {
            UpdatingSinkArray = SinkRefreshRunning = false;
            return;
        }
        for (std::int16_t k = 0; k <= UboundSink_Array(); ++k) {
            PanelDoEvents();
            if (!UpdatingSinkArray) {
                SinkRefreshRunning = false;
                return;
            }
            SinkHeld(k)->updateDocObjects(true);
        }
        UpdatingSinkArray = SinkRefreshRunning = false;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass UpdateSinkArray_Sub Module");
    }
}

void cSinkArrayClass::Timer_UpdateSinkArray() {
    try {
        // Turned off first, so that one request leads to one tick unless the branch below asks for
        // another.
        SetPanelTimer(static_cast<int>(PanelTimer::UpdateSinkArray), false);
        if (Dying || OnStopFired) {
            SetPanelTimer(static_cast<int>(PanelTimer::UpdateSinkArray), false);
            return;
        }
        if (!UpdateSinkarrayCull) {
            // A plain refresh is dropped when the list is busy, whereas a cull is put off: its
            // branch turns the timer on again and leaves UpdateSinkarrayCull set for the next
            // tick.
            if (UpdatingSinkArray) {
                UpdateSinkarrayCull = false;
                return;
            }
            UpdateSinkArray_Sub(true, false);
            ResetButtons_and_Menus();
            UpdateSinkarrayCull = false;
        } else {
            if (UpdatingSinkArray) {
                SetPanelTimer(static_cast<int>(PanelTimer::UpdateSinkArray), true);
                return;
            }
            UpdateSinkArray_Sub(true, true);
            ResetButtons_and_Menus();
            UpdateSinkarrayCull = false;
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Timer_UpdateSinkArray Module");
    }
}

// Does no work itself but starts the timer; the pass runs when Timer_UpdateSinkArray is called.
// UpdateSinkArrayDirect runs a pass at once, without a cull.
void cSinkArrayClass::UpdateSinkArray() {
    try {
        SetPanelTimer(static_cast<int>(PanelTimer::UpdateSinkArray), true);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass UpdateSinkArray Module");
    }
}

void cSinkArrayClass::StopTimerUpdateSinkArray() {
    try {
        SetPanelTimer(static_cast<int>(PanelTimer::UpdateSinkArray), false);
    } catch (...) {
    }
}

void cSinkArrayClass::UpdateSinkArrayDirect() {
    try {
        UpdateSinkArray_Sub(true, false);
    } catch (...) {
    }
}

void cSinkArrayClass::ReSetSinkArray(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                                     std::int16_t panel) {
    try {
        UpdatingSinkArray = true;
        ClearSinkArray(panel);
        SinkHeld(0)->SetBrowser(browser, value, targetFrame, 0, panel);
        UpdatingSinkArray = false;
        ComPtr<IDispatch> control = PanelBrowser(panel);
        SetBrowser(latebound::Call(control.get(), 21).asDispatch());
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ReSetSinkArray Module");
    }
}

void cSinkArrayClass::kill_oIE_Element(std::int16_t document) {
    auto keep = weak_from_this().lock();
    try {
        Sink(document).KillMe();
        oIESinkArray[static_cast<size_t>(document)].reset();
        std::int16_t ub = UboundSink_Array();
        if (document <= 0) {
            reDimSinkArray(0, false);
            return;
        }
        // The hole moves along as later sinks shift down. Removing 1 from A, B, C, D puts C in 1
        // and D in 2, and the hole ends at 3, the slot that is then cut off.
        std::int16_t hole = document;
        for (std::int16_t next = static_cast<std::int16_t>(hole + 1); next <= ub; ++next) {
            PanelDoEvents();
            if (next > UboundSink_Array()) break;
            if (IsSinkKept(next)) {
                oIESinkArray[static_cast<size_t>(hole)] = oIESinkArray[static_cast<size_t>(next)];
                hole = next;
            }
        }
        reDimSinkArray(static_cast<std::int16_t>(UboundSink_Array() - 1), true);
        if (!IsSinkKept(document)) reDimSinkArray(static_cast<std::int16_t>(UboundSink_Array() - 1), true);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass kill_oIE_Element Module");
    }
}

void cSinkArrayClass::Kill_oIE_Array() {
    try {
        for (auto& s : oIESinkArray) {
            if (s) s->KillMe();
            s.reset();
        }
        reDimSinkArray(-1, false);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Kill_oIE_Array Module");
    }
}

// Drops the list's share without calling KillMe and without renumbering. The slot stays, and Sink
// would fill it with a new sink on the next use; an index outside the list is ignored.
void cSinkArrayClass::oIEKill_Elem(std::int16_t document) {
    if (document >= 0 && static_cast<size_t>(document) < oIESinkArray.size())
        oIESinkArray[static_cast<size_t>(document)].reset();
}

void cSinkArrayClass::enumImagesSinkArray() {
    for (std::int16_t i = 0; i <= UboundSink_Array() && !Dying; ++i) {
        // The try sits inside the loop, so a sink that fails does not keep the later ones from
        // being updated.
        try {
            SinkHeld(i)->updateDocObjects(true);
        } catch (...) {
        }
    }
}

// Null means there is no such slot or no browser in it. Errors from the late-bound read are not
// caught here and reach the caller.
ComPtr<IDispatch> cSinkArrayClass::GetOIEDoc(std::int16_t document) {
    if (document > UboundSink_Array()) return nullptr;
    ComPtr<IDispatch> b = Sink(document).pWBSink();
    if (!b) return nullptr;
    return latebound::GetNamed(b.get(), "Document").asDispatch();
}

bool cSinkArrayClass::checkSink_ArrayReadyState(std::int16_t document, std::int16_t& readyState) {
    try {
        cClassOIESink& s = Sink(document);
        // Without a document URL the answer is false and readyState keeps the caller's value; an
        // error sets it to 0.
        if (s.DocURL().empty()) return false;
        readyState = s.ReadyState();
        return true;
    } catch (...) {
        readyState = 0;
        return false;
    }
}

// True if no sink fails the test, which includes an undimensioned list. One sink without a
// document, or whose body is not an object, makes the answer false before its readyState is read.
bool cSinkArrayClass::checkSink_ArrayDocReadyState_All() {
    try {
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) {
            ComPtr<IDispatch> doc = GetOIEDoc(i);
            if (!doc) return false;
            Variant body = latebound::GetNamed(doc.get(), "body");
            if (!body.isObject()) return false;
            if (latebound::GetNamed(doc.get(), "readyState").asString() != "complete") return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tabrelle
