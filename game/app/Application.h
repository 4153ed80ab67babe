#pragma once
// The game's application object: the engine's event receiver, owner of the device, the
// driver, the input devices and the multiplayer transport, and the place where one frame is
// timed, updated and drawn. Exactly one exists (s_instance); the platform bridge creates it
// and calls into it. The concrete game derives from it and supplies the top-level states
// that _Update and _Draw work on.

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "engine/core/IEventReceiver.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/NetworkCst.h"

namespace korin {
class IDevice;
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneNode;
}
} // namespace korin

class AccelerometerIPhone;
class Comms;
class FileSystemLinux;
class GameState;
class GyroscopeIPhone;
class Keyboard;
class TouchScreenIPhone;

// The signed shortest turn from `from` to `to`, in radians (−π to π); both angles are first
// brought into 0 to 2π.
float GetAngleDeltaRad(float from, float to);

class Application : public korin::IEventReceiver
{
public:
    // The frame time is clamped to this range (ms).
    static constexpr int k_minFramerate = 10;
    static constexpr int k_maxDt = 100;
    // The loading screen is refreshed at most this often (ms).
    static constexpr int k_loadingRefreshMs = 100;
    static constexpr int k_pathBufferSize = 512;

    // Draw-mask bits: the 3D pass, the 2D pass and the menu overlay.
    static constexpr int k_drawMask3D = 0x337;
    static constexpr int k_drawMask2D = 0x1000;
    static constexpr int k_drawMaskMenus = 0x2000;

    static Application* s_instance;
    static int s_drawMask;
    // The one node of the frame that the scene draws (its ordinal among the nodes that are
    // neither cameras nor lights), −1 for every node; a diagnostic aid.
    static int s_drawId;
    static int s_drawIdCount;
    static korin::scene::ISceneNode* s_drawIdNode;
    static bool s_autoStartGame;
    static bool s_autoStartGameHost;
    static char* s_roomName;
    static char s_pathBuffer[k_pathBufferSize];

    // Whether the scene draws the node under s_drawId: cameras and lights always; any other
    // node takes the frame's next ordinal, and passes when s_drawId is −1 or names that
    // ordinal (it is then kept in s_drawIdNode).
    static bool DrawIdEnabled(korin::scene::ISceneNode* node);

    // Creates the single application once; later calls do nothing.
    static void CreateInstance();

    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The menu manager sees every event first; then the touch screen, whose answer is returned.
    bool onEvent(const korin::SEvent& event) override;
    virtual void Init(korin::IDevice* device);
    virtual void Quit();
    virtual void _Draw(int dt);
    virtual void Draw3D() {}
    virtual void Draw2D() {}
    virtual void _Update(int /*dt*/) {}
    virtual bool GetClearColor(korin::video::SColor& /*color*/) { return false; }
    virtual bool ShouldRender() { return true; }
    virtual void LoadLanguage(TypeLanguage language);
    virtual GameState* GetCurrentState() = 0;

    void SetResolution(int width, int height);
    // Keeps argc and argv, creates the platform file system and the input devices, then Init.
    void InitWin32(korin::IDevice* device, int argc, char** argv);
    // True once Init could not load data the game cannot run without (the reason went to
    // standard error): the start-up ends there instead of running frames that show nothing.
    bool HasStartupFailed() const { return m_startupFailed; }

    // One frame.
    void Update();
    // Restarts the frame clock now; loaders call it after long steps.
    void ResetTiming();
    // Keeps the loading screen and the network alive between loading steps.
    static void LoadingRefreshCallback();

    void Pause();
    void Resume();
    void RequestPause() { m_pauseRequested = true; }
    void ClearPauseRequest();
    bool IsPauseRequested() const { return m_pauseRequested; }
    void EnterForeground();

    // Opens a new transport (replacing any open one) for a local (0) or online (2) link;
    // any other type leaves the application without one. False when none was opened, and
    // when the host name does not fit the transport (logged, nothing opened).
    bool StartNetCommunication(NetworkCst::ConnectionType type, bool isHost, const char* hostAddress,
                               unsigned short port);
    void EndNetCommunication();
    bool IsNetConnected() const;

    // The application folder, "/" and `relative`, in the shared path buffer. An empty path,
    // with a log line, when the result does not fit the buffer (so nothing opens).
    const char* GetResourcePath(const char* relative);
    void GoToVexa();
    void GoToPiazza();
    void openPiazza(const char* url);
    void GoToTwitter();
    void PlaybookOpenBrowser(const char* url);
    bool IsInTwitter() const { return false; }
    // There is no native alert on this platform.
    void ShowAlert(const char* title, const char* message, const char* button);
    void ShowStatusBar(bool) {}
    void EnableOrientationNotification(bool) {}
    bool IsWifiEnabled() const { return true; }
    bool IsNullDriver() const;
    const char* GetVersion() const { return "1.0.5"; }
    const char* GetVersionOnline() const { return "1.0.0"; }
    int GetDeviceLanguage() const { return 9; }
    int GetPhoneLanguage() const { return 0; }
    bool isGalaxyS() const { return m_width == 800; }
    // The virtual-keyboard text holder, created on first use; null when out of memory.
    Keyboard* GetKeyboard();
    bool IsKeyboardInEditMode() const;
    void RemoveKeyboard();
    // Gyroscopic aiming is never on on this platform: the flag stays false.
    void SetGyroscopeEnabled(bool enabled);
    bool IsGyroscopeEnabled() const { return m_gyroscopeEnabled; }
    void SetRoomName(const char* name);
    void StopAutoStartGame();
    void ShowMPMessage(int id);
    void ShowMPError(int id);

    int GetScreenWidth() const { return m_width; }
    int GetScreenHeight() const { return m_height; }
    int GetRenderWidth() const { return m_renderWidth; }
    int GetRenderHeight() const { return m_renderHeight; }
    // The driver's viewport, taken at Init, has the application's own screen size.
    bool IsNativeResolution() const { return m_renderWidth == m_width && m_renderHeight == m_height; }
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    void SetDrawMenuOverlay(bool draw) { m_drawMenuOverlay = draw; }

    // Used by the auxiliary menus
    // Set when the application object is created; the playlist menu reads and clears it.
    bool IsFirstRun() const { return m_firstRun; }
    void ClearFirstRun() { m_firstRun = false; }

    korin::IDevice* GetDevice() const { return m_device; }
    // The engine clock's real time (ms) for code without the application at hand: the running
    // application's device timer, the system clock while there is none.
    static std::uint32_t RealTime();
    korin::video::IVideoDriver* GetVideoDriver() const { return m_driver; }
    FileSystemLinux* GetFileSystem() const { return m_fileSystem; }
    TouchScreenIPhone* GetTouchScreen() const { return m_touchScreen; }
    AccelerometerIPhone* GetAccelerometer() const { return m_accelerometer; }
    GyroscopeIPhone* GetGyroscope() const { return m_gyroscope; }
    Comms* GetComms() const { return m_comms; }
    StringMgr* GetStringMgr() const { return m_stringMgr; }
    int GetArgc() const { return m_argc; }
    char** GetArgv() const { return m_argv; }

    // Quality settings, derived from the driver type at Init.
    bool UsePostEffects() const { return m_postEffects; }
    bool UseEnvironmentMaps() const { return m_environmentMaps; }
    bool UseWeather() const { return m_weather; }
    // Whether the world draws blob shadows under the objects that cast one.
    bool UseShadows() const { return m_shadows; }
    // The high-detail flag: the rooms hide their "HD" nodes without it.
    bool UseRoomDetail() const { return m_roomDetail; }
    // When set, the room walk queues the outlines of the portals it looks through.
    bool IsPortalDebugEnabled() const { return m_portalDebug != 0; }
    void SetPortalDebug(bool on) { m_portalDebug = on ? 1 : 0; }
    // When set, the world draws the path finder's last search and the grid of the player's
    // floor every frame.
    bool IsPathFindingDebugEnabled() const { return m_pathFindingDebug; }
    void SetPathFindingDebug(bool on) { m_pathFindingDebug = on; }
    bool UseFrameLimiter() const { return m_frameLimiter; }
    float GetTraceDivisor() const { return m_traceDivisor; }
    float GetObjectDistanceScale() const { return m_objectDistanceScale; }
    float GetObjectDistanceScaleOnline() const { return m_objectDistanceScaleOnline; }
    int GetTextureFilter() const { return m_textureFilter; }
    float GetTextureLodBias() const { return m_textureLodBias; }

    // Bluetooth (multiplayer menus): whether the menus may open the local Bluetooth page, and
    // whether it is shown as allowed. This platform has no Bluetooth link: both stay false.
    bool m_bluetoothAvailable = false;
    bool m_bluetoothAllowed = false;

protected:
    Application();

    void _LoadingRefreshCallback();
    // The engine clock's real time through the device's timer.
    int RealTimeNow() const;

    int m_width;
    int m_height;
    bool m_loading;
    boost::intrusive_ptr<korin::video::ITexture> m_textures[9];

    korin::IDevice* m_device;
    FileSystemLinux* m_fileSystem;
    TouchScreenIPhone* m_touchScreen;
    AccelerometerIPhone* m_accelerometer;
    GyroscopeIPhone* m_gyroscope;
    Comms* m_comms;
    korin::video::IVideoDriver* m_driver;

    bool m_postEffects;
    bool m_environmentMaps;
    bool m_weather;
    bool m_shadows;
    bool m_roomDetail;
    bool m_frameLimiter;
    float m_traceDivisor;
    float m_objectDistanceScale;
    float m_objectDistanceScaleOnline;
    int m_textureFilter;
    float m_textureLodBias;

    int m_lastFrameTime;
    bool m_gyroscopeEnabled;
    bool m_useViewportSize;
    int m_renderWidth;
    int m_renderHeight;
    int m_pendingKeyUp;
    StringMgr* m_stringMgr;
    int m_argc;
    char** m_argv;
    bool m_pauseRequested;
    bool m_drawMenuOverlay;
    bool m_drawGui;
    Keyboard* m_keyboard;
    bool m_startupFailed;
    // Used by the auxiliary menus
    bool m_firstRun = true;
    std::uint8_t m_portalDebug = 0;
    bool m_pathFindingDebug = false;
};
