// The DirectDraw device when its surfaces are lost, through a fake DirectDraw
// object behind the same COM calls: restored on the next frame; when restoring
// keeps failing, the chain made anew; when that fails too, the GDI window
// shows the rest. Runs under wine (real windows, a fake display).
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "platform/clock.h"
#include "platform/win32/win32_video_device.h"

namespace {

// What the fake surfaces do and what was asked of them.
struct FakeScreen {
    bool lost;          // IsLost and Lock report the loss
    bool restoreWorks;  // Restore brings them back
    bool createWorks;   // CreateSurface makes a chain
    // Counts of calls, not of successes, for restores and creates, which go up before the outcome
    // is decided; flips counts only the flips that succeed.
    int restores, creates, flips;
    // One zeroed 512 x 384 picture that both surfaces hand out when locked.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(512 * 384);
} screen;

// The answer to calls the fake does not act out: a failure code, so a device that came to depend
// on one would see it fail instead of a false success.
constexpr HRESULT NOT_HERE = DDERR_UNSUPPORTED;

// Every pure virtual method of the interface has to be overridden before an object can be made.
// The surface keeps no state itself: primary and backBuffer both read and change screen, so losing
// or restoring one does the same to the other.
struct FakeSurface : IDirectDrawSurface {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }  // the fakes are static
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return NOT_HERE;
    }
    // A third place that reports the loss, besides IsLost and Lock. The count therefore shows how
    // many frames really reached the fake screen.
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE, DWORD) override {
        if (screen.lost) return DDERR_SURFACELOST;
        ++screen.flips;
        return DD_OK;
    }
    // Defined after the class, because it hands out backBuffer, which is declared only at the
    // class's end.
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE* surface) override;
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER*) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD, LPDDCOLORKEY) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) override { return NOT_HERE; }
    // Describes 32-bit pixels laid out as 0x00RRGGBB: in 0x00123456 red is 0x12, green 0x34 and
    // blue 0x56.
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override {
        format->dwFlags = DDPF_RGB;
        format->dwRGBBitCount = 32;
        format->dwRBitMask = 0xFF0000;
        format->dwGBitMask = 0x00FF00;
        format->dwBBitMask = 0x0000FF;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE IsLost() override { return screen.lost ? DDERR_SURFACELOST : DD_OK; }
    // Fills in only the address and the pitch; the rest of the description stays as the caller
    // left it.
    HRESULT STDMETHODCALLTYPE Lock(LPRECT, LPDDSURFACEDESC description, DWORD, HANDLE) override {
        if (screen.lost) return DDERR_SURFACELOST;
        description->lpSurface = screen.pixels.data();
        // The pitch is in bytes, not pixels: 512 pixels of 4 bytes make 2048 a row, which matches
        // the size of screen.pixels.
        description->lPitch = 512 * 4;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return NOT_HERE; }
    // A failed attempt is counted too and leaves the loss standing, so the surface goes on
    // reporting it until a later Restore or CreateSurface succeeds.
    HRESULT STDMETHODCALLTYPE Restore() override {
        ++screen.restores;
        if (!screen.restoreWorks) return DDERR_WRONGMODE;
        screen.lost = false;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD, LPDDCOLORKEY) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD,
                                            LPDDOVERLAYFX) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override {
        return NOT_HERE;
    }
} primary, backBuffer;

HRESULT FakeSurface::GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE* surface) {
    *surface = &backBuffer;
    return DD_OK;
}

// The root object createFake hands out. Only making surfaces and the calls that set or restore the
// mode succeed; the latter do nothing, so the real display keeps its mode.
struct FakeDirectDraw : IDirectDraw {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    HRESULT STDMETHODCALLTYPE Compact() override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*,
                                            IUnknown*) override {
        return NOT_HERE;
    }
    // Counts the attempt before it can fail, so a test can wait for a refused creation as well.
    // Success hands out the same static primary again and ends the loss, as new surfaces would;
    // failure leaves both the loss and the caller's pointer unchanged.
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC, LPDIRECTDRAWSURFACE* surface,
                                            IUnknown*) override {
        ++screen.creates;
        if (!screen.createWorks) return DDERR_NOEXCLUSIVEMODE;
        screen.lost = false;
        *surface = &primary;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID,
                                               LPDDENUMMODESCALLBACK) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID,
                                           LPDDENUMSURFACESCALLBACK) override {
        return NOT_HERE;
    }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD, LPDWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE*) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(WINBOOL*) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE Initialize(GUID*) override { return NOT_HERE; }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD, DWORD, DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD, HANDLE) override { return NOT_HERE; }
} directDraw;

// Has the signature of DirectDrawCreate, so it can take that function's place.
HRESULT WINAPI createFake(GUID*, LPDIRECTDRAW* object, IUnknown*) {
    *object = &directDraw;
    return DD_OK;
}

// An all-black frame; the tests check counts and return values, never pixels.
const uint32_t FRAME[512 * 384] = {};

// Frames until the fake has counted up to the wanted number, or the time is up.
bool presentUntil(const int& counter, int wanted) {
    // Unsigned subtraction keeps the elapsed time right even when the clock wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms. The limit is 10 seconds.
    const uint32_t start = readClockMilliseconds();
    // The counter is a reference into screen, so what presentFrame makes the fakes count is seen
    // at the next check.
    while (counter < wanted && readClockMilliseconds() - start < 10000)
        presentFrame(FRAME);
    // Compared once more, so a count reached by the very last frame still passes.
    return counter >= wanted;
}

class DirectDrawLoss : public ::testing::Test {
protected:
    // Leaves each test with an open, active display, one chain created and one frame flipped; the
    // counts the tests expect start from there.
    void SetUp() override {
        // Comes before openDisplay, whose surface creation must count as the first. It also drops
        // any loss or refusal an earlier test left in the shared state.
        screen = FakeScreen{false, true, true, 0, 0, 0};
        useDirectDrawCreateForTests(createFake);
        useVideoDevice(win32DirectDrawDevice());
        ASSERT_EQ(openDisplay("direct draw loss test", 512, 384), 1) << displayFailure();
        // Hands the activation to the window procedure directly, so the test does not depend on
        // the window system sending it.
        windowProc({WindowEventType::Activation, 1});
        ASSERT_EQ(presentFrame(FRAME), 1);
        ASSERT_EQ(screen.flips, 1);
    }
    // Runs even when an assertion in SetUp fails. The display closes while the fake is still
    // installed, and only then is the hook cleared.
    void TearDown() override {
        closeDisplay();
        useDirectDrawCreateForTests(nullptr);
    }
};

TEST_F(DirectDrawLoss, RestoredOnTheNextFrame) {
    screen.lost = true;
    EXPECT_EQ(presentFrame(FRAME), 1);
    // One successful Restore is enough, and the same call goes on to flip: flips goes from 1 to 2
    // while creates stays at the 1 from SetUp.
    EXPECT_EQ(screen.restores, 1);
    EXPECT_EQ(screen.flips, 2);
    EXPECT_EQ(screen.creates, 1);
}

TEST_F(DirectDrawLoss, ChainMadeAnewWhenRestoringKeepsFailing) {
    screen.lost = true;
    screen.restoreWorks = false;
    // The first creation was SetUp's, so 2 means the chain was made anew. That creation clears the
    // loss although restoreWorks is still false.
    ASSERT_TRUE(presentUntil(screen.creates, 2)) << screen.restores << " restores";
    // A single failed Restore must not be enough to give up the old chain.
    EXPECT_GT(screen.restores, 1);
    // One flip came from SetUp, so 3 asks for two more through the new chain.
    EXPECT_TRUE(presentUntil(screen.flips, 3));
    EXPECT_FALSE(presentsThroughGdiAfterLoss());
}

TEST_F(DirectDrawLoss, GdiShowsTheRestWhenTheChainCannotBeMade) {
    screen.lost = true;
    screen.restoreWorks = false;
    screen.createWorks = false;
    // The second creation is refused but counted, which is what ends this wait.
    ASSERT_TRUE(presentUntil(screen.creates, 2));
    EXPECT_TRUE(presentsThroughGdiAfterLoss());
    // Taken after the switch to GDI, so the comparison below shows that the next frame no longer
    // goes through the fake chain.
    const int flips = screen.flips;
    EXPECT_EQ(presentFrame(FRAME), 1);  // the GDI window's back buffer locks
    EXPECT_EQ(screen.flips, flips);
}

}  // namespace
