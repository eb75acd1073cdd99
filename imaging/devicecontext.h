#pragma once
// Device contexts and windows passed as int handles between modules of one
// process (the automation interfaces carry them as ints). The table lives
// in the process's GLib type data, so every module that links this code
// sees the same handles.
class wxDC;
class wxWindow;

namespace imaging {

// Names `dc` for as long as this object lives.
class DcHandle {
public:
    explicit DcHandle(wxDC& dc);
    ~DcHandle();
    DcHandle(const DcHandle&) = delete;
    DcHandle& operator=(const DcHandle&) = delete;
    int get() const { return handle_; }
    operator int() const { return handle_; }

private:
    int handle_;
};

// The device context a handle names, or nullptr.
wxDC* DcFromHandle(int handle);

// A handle for the window, valid until the window is destroyed (the same
// handle each time it is asked).
int WindowHandle(wxWindow* window);
wxWindow* WindowFromHandle(int handle);

}  // namespace imaging
