#include "platform/X11View.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

namespace dovemarch {
namespace {

// X reports protocol errors through one process-wide handler, and Xlib's default one exits the
// process. A host may destroy its parent window before we hear of it, so errors on our own
// connections are swallowed; errors on anyone else's go to the handler that was there before us.
std::mutex gErrorMutex;
std::set<Display*> gOurDisplays;
// The major opcode of the last failed request on each of our connections (for checks that must
// know whether one request worked, such as attaching shared memory).
std::map<Display*, int> gLastFailedRequest;
XErrorHandler gPreviousHandler = nullptr;

int OnXError(Display* d, XErrorEvent* e)
{
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    if (gOurDisplays.count(d) > 0) {
      gLastFailedRequest[d] = e->request_code;
      return 0;
    }
    previous = gPreviousHandler;
  }
  return previous ? previous(d, e) : 0;
}

void AddDisplay(Display* d)
{
  std::lock_guard<std::mutex> lock(gErrorMutex);
  if (gOurDisplays.empty())
    gPreviousHandler = XSetErrorHandler(OnXError);
  gOurDisplays.insert(d);
}

// The major opcode of the last failed request since the previous call, or -1.
int TakeFailedRequest(Display* d)
{
  std::lock_guard<std::mutex> lock(gErrorMutex);
  const auto it = gLastFailedRequest.find(d);
  if (it == gLastFailedRequest.end())
    return -1;
  const int code = it->second;
  gLastFailedRequest.erase(it);
  return code;
}

void RemoveDisplay(Display* d)
{
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gOurDisplays.erase(d);
  gLastFailedRequest.erase(d);
  if (gOurDisplays.empty()) {
    // Put the old handler back unless someone replaced ours meanwhile (then theirs stays).
    XErrorHandler current = XSetErrorHandler(gPreviousHandler);
    if (current != OnXError)
      XSetErrorHandler(current);
    gPreviousHandler = nullptr;
  }
}

constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;

unsigned XCursorShape(int cursor)
{
  switch (cursor) {
  case 1: return XC_xterm;
  case 2: case 12: return XC_watch;
  case 3: return XC_crosshair;
  case 4: return XC_top_side;
  case 5: return XC_bottom_right_corner;
  case 6: return XC_bottom_left_corner;
  case 7: return XC_sb_h_double_arrow;
  case 8: return XC_sb_v_double_arrow;
  case 9: return XC_fleur;
  case 10: return XC_X_cursor;
  case 11: return XC_hand2;
  case 13: return XC_question_arrow;
  default: return XC_left_ptr;
  }
}

int VirtualKey(KeySym k)
{
  if (k >= XK_a && k <= XK_z)
    return 65 + static_cast<int>(k - XK_a);
  if (k >= XK_A && k <= XK_Z)
    return 65 + static_cast<int>(k - XK_A);
  if (k >= XK_0 && k <= XK_9)
    return 48 + static_cast<int>(k - XK_0);
  if (k >= XK_KP_0 && k <= XK_KP_9)
    return 96 + static_cast<int>(k - XK_KP_0);
  if (k >= XK_F1 && k <= XK_F24)
    return 112 + static_cast<int>(k - XK_F1);
  switch (k) {
  case XK_BackSpace: return 8;
  case XK_Tab: return 9;
  case XK_Return: case XK_KP_Enter: return 13;
  case XK_Shift_L: case XK_Shift_R: return 16;
  case XK_Control_L: case XK_Control_R: return 17;
  case XK_Alt_L: case XK_Alt_R: return 18;
  case XK_Escape: return 27;
  case XK_space: return 32;
  case XK_Page_Up: case XK_KP_Page_Up: return 33;
  case XK_Page_Down: case XK_KP_Page_Down: return 34;
  case XK_End: case XK_KP_End: return 35;
  case XK_Home: case XK_KP_Home: return 36;
  case XK_Left: case XK_KP_Left: return 37;
  case XK_Up: case XK_KP_Up: return 38;
  case XK_Right: case XK_KP_Right: return 39;
  case XK_Down: case XK_KP_Down: return 40;
  case XK_Insert: case XK_KP_Insert: return 45;
  case XK_Delete: case XK_KP_Delete: return 46;
  case XK_KP_Multiply: return 106;
  case XK_KP_Add: return 107;
  case XK_KP_Separator: return 108;
  case XK_KP_Subtract: return 109;
  case XK_KP_Decimal: return 110;
  case XK_KP_Divide: return 111;
  default: return 0;
  }
}

bool EnvSet(const char* name)
{
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Frames the server has not confirmed reading after this many presentations are taken as read (a
// lost completion must not hold the window's updates back for ever).
constexpr int kMaxBusyPresents = 30;
// More damage rectangles than this are merged into their bounding box.
constexpr size_t kMaxDamageRects = 16;

ViewPixelRect Clamped(const ViewPixelRect& r, int width, int height)
{
  return {std::clamp(r.l, 0, width), std::clamp(r.t, 0, height), std::clamp(r.r, 0, width),
          std::clamp(r.b, 0, height)};
}

} // namespace

// One shared-memory image the size of the window; the server reads the rectangles put from it.
struct X11View::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool attached = false;
};

X11View::X11View(IX11ViewClient& client, IHostRunLoop& loop) : mClient(client), mLoop(loop) {}

std::unique_ptr<X11View> X11View::Create(unsigned long parent, int pixelWidth, int pixelHeight, int fps,
                                         IX11ViewClient& client, IHostRunLoop& loop)
{
  if (parent == 0)
    return nullptr;
  std::unique_ptr<X11View> view(new X11View(client, loop));
  if (!view->Init(parent, pixelWidth, pixelHeight, fps))
    return nullptr;
  return view;
}

bool X11View::Init(unsigned long parent, int w, int h, int fps)
{
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay)
    return false;
  AddDisplay(mDisplay);

  XWindowAttributes pa;
  if (!XGetWindowAttributes(mDisplay, parent, &pa))
    return false;
  mParent = parent;
  mVisual = pa.visual;
  mDepth = pa.depth;
  mWidth = std::max(1, w);
  mHeight = std::max(1, h);

  XSetWindowAttributes wa{};
  wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                  LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
  wa.background_pixel = BlackPixel(mDisplay, DefaultScreen(mDisplay));
  wa.border_pixel = 0;
  wa.colormap = pa.colormap;
  mWindow = XCreateWindow(mDisplay, parent, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                          mDepth, InputOutput, pa.visual, CWEventMask | CWBackPixel | CWBorderPixel | CWColormap,
                          &wa);
  if (mWindow == 0)
    return false;
  mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
  // Frames go out as rectangles of one image: no expose events for the areas a put covers.
  XSetGraphicsExposures(mDisplay, static_cast<GC>(mGC), False);
  mShmAllowed = !EnvSet("PLIMVEX_X11_NO_SHM") && XShmQueryExtension(mDisplay);
  if (mShmAllowed)
    mShmCompletion = XShmGetEventBase(mDisplay) + ShmCompletion;

  // An invisible cursor for the locked knob drag.
  char empty[1] = {0};
  Pixmap blank = XCreateBitmapFromData(mDisplay, mWindow, empty, 1, 1);
  XColor black{};
  mInvisibleCursor = XCreatePixmapCursor(mDisplay, blank, blank, &black, &black, 0, 0);
  XFreePixmap(mDisplay, blank);
  mXCursor = XCreateFontCursor(mDisplay, XC_left_ptr);
  XDefineCursor(mDisplay, mWindow, mXCursor);

  // Some hosts never call show: the window is visible from here on.
  XMapWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
  // The shared image is made in the host's call that opens the editor, not in the first frame's
  // callback (a round trip to the server and, at scale 2, megabytes to map).
  if (DirectVisual())
    (void)EnsureShm(mWidth, mHeight);

  // A frame drawn in steps goes on before input is read, so that what is presented shows one state.
  if (!mLoop.WatchFd(ConnectionNumber(mDisplay), [this] {
        const auto since = std::chrono::steady_clock::now();
        if (mClient.ViewFramePending()) {
          mClient.ViewFrame(since);
          if (mClient.ViewFramePending())
            return;
        }
        (void)Pump();
      }))
    return false;
  mFdWatched = true;
  // The next step of a frame comes through a descriptor of the view's own, made readable by Wake;
  // an idle-driven host would look at it only at its next tick, so frames are not cut there.
  mWakeFd = mLoop.PromptFdCallbacks() ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
  if (mWakeFd >= 0 && !mLoop.WatchFd(mWakeFd, [this] {
        uint64_t count = 0;
        while (read(mWakeFd, &count, sizeof count) > 0) {
        }
        if (mClient.ViewFramePending())
          mClient.ViewFrame(std::chrono::steady_clock::now());
      })) {
    close(mWakeFd);
    mWakeFd = -1;
  }
  const uint32_t period = static_cast<uint32_t>(1000 / std::max(1, fps));
  if (!mLoop.StartTimer(period, [this] {
        const auto since = std::chrono::steady_clock::now();
        if (mClient.ViewFramePending()) {
          mClient.ViewFrame(since);
          return;
        }
        if (Pump())
          mClient.ViewFrame(since);
      }, mTimerId))
    return false;
  mTimerRunning = true;
  return true;
}

X11View::~X11View()
{
  if (mTimerRunning)
    mLoop.StopTimer(mTimerId);
  if (mFdWatched && mDisplay)
    mLoop.UnwatchFd(ConnectionNumber(mDisplay));
  if (mWakeFd >= 0) {
    mLoop.UnwatchFd(mWakeFd);
    close(mWakeFd);
  }
  if (!mDisplay)
    return;
  ReleaseShm();
  if (mGC)
    XFreeGC(mDisplay, static_cast<GC>(mGC));
  if (mWindow && !mWindowGone)
    XDestroyWindow(mDisplay, mWindow);
  if (mXCursor)
    XFreeCursor(mDisplay, mXCursor);
  if (mInvisibleCursor)
    XFreeCursor(mDisplay, mInvisibleCursor);
  XSync(mDisplay, False);
  RemoveDisplay(mDisplay);
  XCloseDisplay(mDisplay);
}

void X11View::Present(const uint8_t* pixels, int width, int height, int stride)
{
  const ViewPixelRect all{0, 0, width, height};
  Present(pixels, width, height, stride, &all, 1);
}

void X11View::Wake()
{
  const uint64_t one = 1;
  if (mWakeFd >= 0)
    (void)!write(mWakeFd, &one, sizeof one);
}

void X11View::AddDamage(const ViewPixelRect& r)
{
  if (r.Empty())
    return;
  for (ViewPixelRect& d : mDamage) {
    if (d.l <= r.l && d.t <= r.t && d.r >= r.r && d.b >= r.b)
      return;
  }
  if (mDamage.size() >= kMaxDamageRects) {
    ViewPixelRect u = r;
    for (const ViewPixelRect& d : mDamage)
      u = {std::min(u.l, d.l), std::min(u.t, d.t), std::max(u.r, d.r), std::max(u.b, d.b)};
    mDamage.assign(1, u);
    return;
  }
  mDamage.push_back(r);
}

bool X11View::DirectVisual() const
{
  const Visual* visual = static_cast<const Visual*>(mVisual);
  return (mDepth == 24 || mDepth == 32) && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff;
}

bool X11View::EnsureShm(int width, int height)
{
  if (!mShmAllowed)
    return false;
  if (mShm && mShm->image->width == width && mShm->image->height == height)
    return true;
  ReleaseShm();
  auto shm = std::make_unique<Shm>();
  shm->image = XShmCreateImage(mDisplay, static_cast<Visual*>(mVisual), static_cast<unsigned>(mDepth), ZPixmap,
                               nullptr, &shm->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!shm->image || shm->image->bits_per_pixel != 32) {
    if (shm->image)
      XDestroyImage(shm->image);
    mShmAllowed = false;
    return false;
  }
  const size_t bytes = static_cast<size_t>(shm->image->bytes_per_line) * static_cast<size_t>(height);
  shm->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm->info.shmid >= 0) {
    void* at = shmat(shm->info.shmid, nullptr, 0);
    shm->info.shmaddr = at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(at);
    // Its pages are mapped now rather than by the first frame's copy.
    if (shm->info.shmaddr)
      std::memset(shm->info.shmaddr, 0, bytes);
  }
  bool ok = shm->info.shmaddr != nullptr;
  if (ok) {
    shm->image->data = shm->info.shmaddr;
    shm->info.readOnly = True;
    (void)TakeFailedRequest(mDisplay);
    ok = XShmAttach(mDisplay, &shm->info) != 0;
    // A server on another machine refuses the segment: only the round trip tells.
    XSync(mDisplay, False);
    ok = ok && TakeFailedRequest(mDisplay) < 0;
    shm->attached = ok;
  }
  // Marked for removal at once: the segment lives while attached and never outlives the process.
  if (shm->info.shmid >= 0)
    shmctl(shm->info.shmid, IPC_RMID, nullptr);
  mShm = std::move(shm);
  if (!ok) {
    ReleaseShm();
    mShmAllowed = false;
    return false;
  }
  return true;
}

void X11View::ReleaseShm()
{
  if (!mShm)
    return;
  if (mShm->attached && !mWindowGone) {
    XShmDetach(mDisplay, &mShm->info);
    XSync(mDisplay, False);
  } else if (mShm->attached) {
    XShmDetach(mDisplay, &mShm->info);
  }
  if (mShm->image) {
    mShm->image->data = nullptr;
    XDestroyImage(mShm->image);
  }
  if (mShm->info.shmaddr)
    shmdt(mShm->info.shmaddr);
  mShm.reset();
  mShmBusy = false;
  mShmBusyPresents = 0;
}

void X11View::Present(const uint8_t* pixels, int width, int height, int stride, const ViewPixelRect* rects,
                      int count)
{
  if (mWindowGone || !pixels || width <= 0 || height <= 0)
    return;
  for (int i = 0; rects && i < count; ++i)
    AddDamage(rects[i]);
  mRepaintDamage = false;
  if (mDamage.empty())
    return;
  if (mShmBusy && ++mShmBusyPresents <= kMaxBusyPresents) {
    // The server still reads the shared image: the damage waits for its completion event.
    ++mStats.deferred;
    return;
  }
  mShmBusy = false;
  PutRects(pixels, width, height, stride);
}

void X11View::PutRects(const uint8_t* pixels, int width, int height, int stride)
{
  const int w = std::min(width, mWidth);
  const int h = std::min(height, mHeight);
  mPutRects.clear();
  for (const ViewPixelRect& d : mDamage) {
    const ViewPixelRect r = Clamped(d, w, h);
    if (!r.Empty())
      mPutRects.push_back(r);
  }
  mDamage.clear();
  if (mPutRects.empty())
    return;

  Visual* visual = static_cast<Visual*>(mVisual);
  const bool direct = DirectVisual();
  ++mStats.presents;
  if (direct && EnsureShm(width, height)) {
    XImage* image = mShm->image;
    for (size_t i = 0; i < mPutRects.size(); ++i) {
      const ViewPixelRect& r = mPutRects[i];
      const size_t rowBytes = static_cast<size_t>(r.r - r.l) * 4;
      for (int y = r.t; y < r.b; ++y) {
        std::memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line + static_cast<size_t>(r.l) * 4,
                    pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(r.l) * 4, rowBytes);
      }
      // Only the last put asks for the completion event: the server handles requests in order.
      const bool last = i + 1 == mPutRects.size();
      XShmPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, r.l, r.t, r.l, r.t, static_cast<unsigned>(r.r - r.l),
                   static_cast<unsigned>(r.b - r.t), last ? True : False);
      ++mStats.rects;
      ++mStats.sharedPuts;
      mStats.pixels += static_cast<uint64_t>(r.r - r.l) * static_cast<uint64_t>(r.b - r.t);
    }
    mShmBusy = true;
    mShmBusyPresents = 0;
    XFlush(mDisplay);
    return;
  }

  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = mDepth;
  image.bits_per_pixel = 32;
  image.red_mask = visual->red_mask;
  image.green_mask = visual->green_mask;
  image.blue_mask = visual->blue_mask;
  for (const ViewPixelRect& r : mPutRects) {
    const int rw = r.r - r.l;
    const int rh = r.b - r.t;
    int srcX = r.l, srcY = r.t;
    if (direct) {
      image.bytes_per_line = stride;
      image.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    } else {
      // Unusual visuals: repack each pixel of the rectangle into the visual's masks.
      auto place = [](uint32_t v8, unsigned long mask) -> uint32_t {
        if (mask == 0)
          return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
          ++shift;
        int bits = 0;
        while (((mask >> (shift + bits)) & 1) != 0)
          ++bits;
        return static_cast<uint32_t>(((v8 >> (8 - std::min(bits, 8))) << shift) & mask);
      };
      mConverted.resize(static_cast<size_t>(rw) * static_cast<size_t>(rh));
      for (int y = 0; y < rh; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(r.t + y) * stride) + r.l;
        for (int x = 0; x < rw; ++x) {
          const uint32_t p = row[x];
          mConverted[static_cast<size_t>(y) * rw + x] = place((p >> 16) & 0xff, visual->red_mask) |
                                                        place((p >> 8) & 0xff, visual->green_mask) |
                                                        place(p & 0xff, visual->blue_mask);
        }
      }
      image.width = rw;
      image.height = rh;
      image.bytes_per_line = rw * 4;
      image.data = reinterpret_cast<char*>(mConverted.data());
      srcX = 0;
      srcY = 0;
    }
    if (!XInitImage(&image))
      continue;
    XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), &image, srcX, srcY, r.l, r.t, static_cast<unsigned>(rw),
              static_cast<unsigned>(rh));
    ++mStats.rects;
    mStats.pixels += static_cast<uint64_t>(rw) * static_cast<uint64_t>(rh);
  }
  XFlush(mDisplay);
}

void X11View::Resize(int pixelWidth, int pixelHeight)
{
  mWidth = std::max(1, pixelWidth);
  mHeight = std::max(1, pixelHeight);
  if (mWindowGone)
    return;
  XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
  XFlush(mDisplay);
}

void X11View::SetCursor(int cursor)
{
  // Hover handlers set the shape on every move; only a change reaches the server.
  if (cursor == mCursor && mXCursor != 0)
    return;
  mCursor = cursor;
  if (mWindowGone)
    return;
  Cursor next = XCreateFontCursor(mDisplay, XCursorShape(cursor));
  if (!mCursorHidden)
    XDefineCursor(mDisplay, mWindow, next);
  if (mXCursor)
    XFreeCursor(mDisplay, mXCursor);
  mXCursor = next;
  XFlush(mDisplay);
}

void X11View::HideCursor(bool hide, bool lock)
{
  if (hide == mCursorHidden)
    return;
  mCursorHidden = hide;
  if (hide) {
    ::Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    if (mInPointerEvent) {
      mLockRootX = mEventRootX;
      mLockRootY = mEventRootY;
      mLockX = mEventX;
      mLockY = mEventY;
    } else if (!mWindowGone &&
               XQueryPointer(mDisplay, mWindow, &root, &child, &mLockRootX, &mLockRootY, &wx, &wy, &mask)) {
      PointerPosition(wx, wy, mLockX, mLockY);
    } else {
      mLockX = mPrevX;
      mLockY = mPrevY;
    }
    mCursorLocked = lock;
    mRefRootX = mLockRootX;
    mRefRootY = mLockRootY;
    mWarpPending = false;
    if (!mWindowGone)
      XDefineCursor(mDisplay, mWindow, mInvisibleCursor);
  } else {
    mCursorLocked = false;
    mWarpPending = false;
    if (!mWindowGone)
      XDefineCursor(mDisplay, mWindow, mXCursor);
  }
  if (!mWindowGone)
    XFlush(mDisplay);
}

void X11View::GetMouseLocation(float& x, float& y)
{
  x = mPrevX;
  y = mPrevY;
  if (mWindowGone)
    return;
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (XQueryPointer(mDisplay, mWindow, &root, &child, &rx, &ry, &wx, &wy, &mask))
    PointerPosition(wx, wy, x, y);
}

void X11View::PointerPosition(int px, int py, float& x, float& y) const
{
  const float s = std::max(0.0001f, mClient.ViewBackingScale());
  x = static_cast<float>(px) / s;
  y = static_cast<float>(py) / s;
}

ViewPointerMod X11View::ModFromState(unsigned state, int button) const
{
  ViewPointerMod m;
  m.S = (state & ShiftMask) != 0;
  m.C = (state & ControlMask) != 0;
  m.A = (state & Mod1Mask) != 0;
  const bool command = (state & Mod4Mask) != 0;
  if (button == 1) {
    m.L = true;
    m.R = command;
  } else if (button == 3) {
    m.R = true;
  }
  return m;
}

bool X11View::Pump()
{
  if (mWindowGone)
    return false;
  if (mInPump)
    return true;
  mInPump = true;
  bool gone = false;
  while (!gone && XPending(mDisplay) > 0) {
    XEvent ev;
    XNextEvent(mDisplay, &ev);
    gone = !Handle(&ev);
  }
  mInPump = false;
  if (!gone && mRepaintDamage && !mDamage.empty() && !mShmBusy) {
    mRepaintDamage = false;
    mClient.ViewExposed();
  }
  if (gone) {
    mWindowGone = true;
    // The client may delete this view: nothing of it is touched after this call.
    IX11ViewClient& client = mClient;
    client.ViewClosedByHost();
    return false;
  }
  return true;
}

bool X11View::MotionFollows(unsigned state) const
{
  if (XEventsQueued(mDisplay, QueuedAlready) <= 0)
    return false;
  XEvent next;
  XPeekEvent(mDisplay, &next);
  return next.type == MotionNotify && next.xmotion.window == mWindow && next.xmotion.state == state;
}

void X11View::SendKeyToParent(void* xevent)
{
  XEvent ev = *static_cast<XEvent*>(xevent);
  ev.xkey.window = mParent;
  ev.xkey.send_event = True;
  XSendEvent(mDisplay, mParent, True, ev.type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  XFlush(mDisplay);
}

bool X11View::Handle(void* xevent)
{
  XEvent& ev = *static_cast<XEvent*>(xevent);
  if (ev.xany.window != mWindow)
    return true;
  if (ev.type == mShmCompletion) {
    mShmBusy = false;
    mShmBusyPresents = 0;
    mRepaintDamage = mRepaintDamage || !mDamage.empty();
    return true;
  }
  switch (ev.type) {
  case Expose:
    // Every exposed rectangle joins the damage; the whole series is repainted once, after the
    // event pass (see Pump).
    AddDamage({ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
    if (ev.xexpose.count == 0)
      mRepaintDamage = true;
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == mWindow)
      return false;
    break;
  case ButtonPress: {
    const int b = static_cast<int>(ev.xbutton.button);
    float x = 0, y = 0;
    PointerPosition(ev.xbutton.x, ev.xbutton.y, x, y);
    mPrevX = x;
    mPrevY = y;
    mEventRootX = ev.xbutton.x_root;
    mEventRootY = ev.xbutton.y_root;
    mEventX = x;
    mEventY = y;
    if (b == 4 || b == 5) {
      mClient.ViewMouseWheel(x, y, ModFromState(ev.xbutton.state, 0), b == 4 ? 1.f : -1.f);
      break;
    }
    if (b != 1 && b != 3)
      break;
    const bool repeat = b == mLastButton && ev.xbutton.time - mLastPressTime <= kDoubleClickMs &&
                        std::abs(ev.xbutton.x - mLastPressX) <= kDoubleClickSlop &&
                        std::abs(ev.xbutton.y - mLastPressY) <= kDoubleClickSlop;
    mClickCount = repeat ? mClickCount + 1 : 1;
    mLastButton = b;
    mLastPressTime = ev.xbutton.time;
    mLastPressX = ev.xbutton.x;
    mLastPressY = ev.xbutton.y;
    const ViewPointerMod mod = ModFromState(ev.xbutton.state, b);
    mInPointerEvent = true;
    if (mClickCount % 2 == 1)
      mClient.ViewMouseDown(x, y, mod);
    else
      mClient.ViewMouseDblClick(x, y, mod);
    mInPointerEvent = false;
    if (mClient.ViewWantsKeyFocus(x, y))
      XSetInputFocus(mDisplay, mWindow, RevertToParent, ev.xbutton.time);
    break;
  }
  case ButtonRelease: {
    const int b = static_cast<int>(ev.xbutton.button);
    if (b != 1 && b != 3)
      break;
    float x = 0, y = 0;
    PointerPosition(ev.xbutton.x, ev.xbutton.y, x, y);
    if (mCursorHidden && mCursorLocked) {
      x = mLockX;
      y = mLockY;
    }
    mClient.ViewMouseUp(x, y, ModFromState(ev.xbutton.state, b));
    if (mLeftDuringPress) {
      mLeftDuringPress = false;
      mOutReported = true;
      mClient.ViewMouseOut();
    }
    break;
  }
  case MotionNotify: {
    float x = 0, y = 0;
    PointerPosition(ev.xmotion.x, ev.xmotion.y, x, y);
    const unsigned state = ev.xmotion.state;
    const bool primary = (state & Button1Mask) != 0;
    const bool secondary = (state & Button3Mask) != 0;
    if (primary || secondary) {
      float dX = 0, dY = 0;
      if (mCursorHidden && mCursorLocked) {
        // The pointer goes back to where the press began, so a long drag never meets a screen edge.
        // The warp is asynchronous: an event the server made before it handled the warp is relative
        // to the event before it, the first one made after it to the lock point. The request serial
        // an event carries tells which; one warp at a time keeps that unambiguous.
        if (mWarpPending && static_cast<long>(ev.xmotion.serial - mWarpSerial) >= 0) {
          mWarpPending = false;
          mRefRootX = mLockRootX;
          mRefRootY = mLockRootY;
        }
        const float s = std::max(0.0001f, mClient.ViewBackingScale());
        dX = static_cast<float>(ev.xmotion.x_root - mRefRootX) / s;
        dY = static_cast<float>(ev.xmotion.y_root - mRefRootY) / s;
        mRefRootX = ev.xmotion.x_root;
        mRefRootY = ev.xmotion.y_root;
        if (!mWarpPending && (mRefRootX != mLockRootX || mRefRootY != mLockRootY)) {
          mWarpSerial = NextRequest(mDisplay);
          XWarpPointer(mDisplay, None, DefaultRootWindow(mDisplay), 0, 0, 0, 0, mLockRootX, mLockRootY);
          XFlush(mDisplay);
          mWarpPending = true;
        }
        mPrevX = mLockX;
        mPrevY = mLockY;
        x = mLockX + dX;
        y = mLockY + dY;
      } else {
        // Of moves already queued only the last one is handled (each may recompute a picture);
        // its delta covers the ones passed over.
        if (MotionFollows(state))
          break;
        dX = x - mPrevX;
        dY = y - mPrevY;
        mPrevX = x;
        mPrevY = y;
      }
      mClient.ViewMouseDrag(x, y, dX, dY, ModFromState(state, primary ? 1 : 3));
    } else {
      if (MotionFollows(state))
        break;
      mPrevX = x;
      mPrevY = y;
      mClient.ViewMouseOver(x, y, ModFromState(state, 0));
    }
    break;
  }
  case EnterNotify: {
    mLeftDuringPress = false;
    if (!mCursorHidden)
      XDefineCursor(mDisplay, mWindow, mXCursor);
    if (ev.xcrossing.mode != NotifyNormal || !mOutReported)
      break;
    mOutReported = false;
    float x = 0, y = 0;
    PointerPosition(ev.xcrossing.x, ev.xcrossing.y, x, y);
    mClient.ViewMouseEnter(x, y);
    break;
  }
  case LeaveNotify:
    if (ev.xcrossing.mode != NotifyNormal)
      break;
    if (mClient.ViewHasCapture()) {
      mLeftDuringPress = true;
    } else {
      mOutReported = true;
      mClient.ViewMouseOut();
    }
    break;
  case KeyPress:
  case KeyRelease: {
    char text[8] = {0};
    KeySym sym = 0;
    const int n = XLookupString(&ev.xkey, text, sizeof(text) - 1, &sym, nullptr);
    char utf8[5] = {0};
    // Latin-1 from XLookupString, as UTF-8.
    if (n == 1) {
      const unsigned char c = static_cast<unsigned char>(text[0]);
      if (c < 0x80) {
        utf8[0] = static_cast<char>(c);
      } else {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    const unsigned st = ev.xkey.state;
    const bool handled = mClient.ViewKey(ev.type == KeyRelease, VirtualKey(sym), utf8, (st & ShiftMask) != 0,
                                         (st & ControlMask) != 0, (st & Mod1Mask) != 0, mPrevX, mPrevY);
    if (!handled)
      SendKeyToParent(&ev);
    break;
  }
  default:
    break;
  }
  return true;
}

bool X11View::OpenURL(const std::string& url)
{
  if (url.empty())
    return false;
  if (url.find("http") != std::string::npos) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
      return false;
  } else {
    struct stat st{};
    if (stat(url.c_str(), &st) != 0)
      return false;
  }
  // A short-lived shell starts the opener in the background and exits at once, so the host never
  // waits for a browser and no zombie is left behind.
  const char* script = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                             const_cast<char*>("sh"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace dovemarch
