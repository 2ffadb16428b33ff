/*
 * Opens a Win32 window and turns its close request into a flag the host polls. The request travels
 * from WindowProcedure as a quit message to PumpEvents, which has to run on the thread that opened
 * the window, because Windows queues messages per thread. The wrapper owns the handle and destroys
 * the window with itself.
 */
#include <windows.h>

#include "host_window.h"

namespace {

const char kWindowClass[] = "OrvoHostWindow";

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning here keeps DefWindowProcA from destroying the window, so the handle stays valid
  // until the destructor.
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class Win32Window final : public HostWindow {
 public:
  explicit Win32Window(HWND window) : window_(window) {}
  ~Win32Window() override { DestroyWindow(window_); }

  OrvoWord Handle() const override {
    return static_cast<OrvoWord>(reinterpret_cast<uintptr_t>(window_));
  }

  bool PumpEvents() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Nothing sets the flag back, so later calls return false too.
      if (message.message == WM_QUIT) open_ = false;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return open_;
  }

 private:
  HWND window_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(const char* title, int width, int height) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;  // OpenGL wants the device context to stay put
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);  // fails harmlessly when already registered

  // The size asked for is the client area's.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT area = {0, 0, width, height};
  // Left and top can become negative: edges at -3 and 803 make 806 for a client width of 800.
  AdjustWindowRect(&area, style, FALSE);
  HWND window = CreateWindowA(kWindowClass, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                              area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                              module, nullptr);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  return std::make_unique<Win32Window>(window);
}
