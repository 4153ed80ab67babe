/*
 * Owns the device, the input objects and the network transport, and drives the game frame by
 * frame. CreateInstance builds the single instance, InitWin32 makes the input objects and Init
 * then binds the device and picks the quality settings. From there Update measures the time step
 * and passes it through input, network, game logic, drawing and sound, in that order. During a
 * load LoadingRefreshCallback does a reduced version of the same work, and both share
 * m_lastFrameTime so that no stretch of time is counted twice. Device and driver may be null, and
 * then nothing is drawn.
 */
#include "game/app/Application.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/IDevice.h"
#include "engine/ITimer.h"
#include "engine/core/os.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/core/processBuffer.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Accelerometer.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileSystemLinux.h"
#include "game/app/GameSettings.h"
#include "game/app/Gyroscope.h"
#include "game/app/Keyboard.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/app/iFPS.h"
#include "base/AppPath.h"
#include "base/MemoryHooks.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/bps.h"

Application* Application::s_instance = nullptr;
// _Draw tests this mask for the 3D, 2D and menu passes; clearing a pass's bits leaves that pass
// out.
int Application::s_drawMask = 0x3337;
// With -1 DrawIdEnabled lets every node through; another value keeps only the node with that
// ordinal, besides cameras and lights.
int Application::s_drawId = -1;
int Application::s_drawIdCount = 0;
korin::scene::ISceneNode* Application::s_drawIdNode = nullptr;
bool Application::s_autoStartGame = false;
bool Application::s_autoStartGameHost = false;
// A heap copy owned here: SetRoomName replaces it and the destructor frees it.
char* Application::s_roomName = nullptr;
char Application::s_pathBuffer[Application::k_pathBufferSize] = {};

namespace {

// Pages opened in the platform browser.
const char* const CROSS_PROMOTION_URL = "https://tarn.example/more-games";
const char* const COMMUNITY_URL = "https://tarn.example/community";
const char* const SOCIAL_NETWORK_URL = "https://tarn.example/social";
// The game's identifier at the community service.
const int COMMUNITY_GAME_ID = 1;

const float PI = 3.1415927f;
const float TWO_PI = 6.2831855f;

// The clear flags of a frame: colour and depth.
const std::uint32_t CLEAR_COLOR_AND_DEPTH = 3;
// Set on the driver while the 2D pass draws.
const std::uint32_t RENDER_STATE_2D = 0x100;

// Differences of the 32-bit clock wrap instead of overflowing.
int timeSince(int later, int earlier)
{
    // For example, a clock that goes from 2147483647 to -2147483648 has advanced by 1.
    return static_cast<int>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

// The language code the community page is asked for.
const char* communityLanguageCode()
{
    // Indexed by the string manager's language number, so the order has to follow that numbering.
    // Without a manager, or with a number past the end, the page is asked for in English.
    static const char* const CODES[] = {"en", "fr", "de", "it", "es", "ja", "ko", "cn"};
    const StringMgr* strings = StringMgr::Get();
    const int language = strings ? strings->GetLanguage() : 0;
    if (language < 0 || language >= static_cast<int>(sizeof(CODES) / sizeof(CODES[0])))
        return CODES[0];
    return CODES[language];
}

// Brings an angle into 0 to TWO_PI, both ends included. For -7, 1 + 7 / 6.283 truncates to 2, and
// two turns added give about 5.57; for 7 one turn is taken off, leaving about 0.72.
float normaliseAngle(float angle)
{
    // Whole turns as a float: no integer conversion that a wild value could overflow.
    if (angle < 0.0f)
        angle += std::trunc(1.0f - angle / TWO_PI) * TWO_PI;
    else if (angle > TWO_PI)
        angle -= std::trunc(angle / TWO_PI) * TWO_PI;
    return angle;
}

// Null without a device and also when its scene manager is of another class, so callers test the
// result.
CustomSceneManager* gameSceneManager(korin::IDevice* device)
{
    return device ? dynamic_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
}

} // namespace

// The shorter signed turn that leads from one angle to the other, between -PI and PI. From 6 to
// 0.5 the plain difference is -5.5, more than half a turn, so a turn is added and the result is
// about 0.78; from 0.5 to 6 it is about -0.78.
float GetAngleDeltaRad(float from, float to)
{
    from = normaliseAngle(from);
    to = normaliseAngle(to);
    if (from <= to)
    {
        const float d = to - from;
        return d > PI ? to - (from + TWO_PI) : d;
    }
    if (from - to > PI)
        return (to + TWO_PI) - from;
    return to - from;
}

bool Application::DrawIdEnabled(korin::scene::ISceneNode* node)
{
    if (!node)
        return false;
    // Cameras and lights pass without taking an ordinal, so a filtered frame still has its view
    // and lighting, and the numbers count the other nodes only.
    const korin::scene::E_SCENE_NODE_TYPE type = node->getType();
    if (type == korin::scene::ESNT_CAMERA || type == korin::scene::ESNT_COLLADA_CAMERA ||
        type == korin::scene::ESNT_LIGHT)
        return true;
    // Counted before the filter is looked at, so a node's number does not depend on s_drawId. With
    // s_drawId at 2, the nodes numbered 0 and 1 are refused and the third is drawn and remembered
    // in s_drawIdNode.
    const int ordinal = s_drawIdCount++;
    if (s_drawId == -1)
        return true;
    if (ordinal != s_drawId)
        return false;
    s_drawIdNode = node;
    return true;
}

void Application::CreateInstance()
{
    if (s_instance)
        return;
    // The pointer is not kept here because the Application constructor stores itself in
    // s_instance. A second call finds it set and does nothing.
    new iFPS();
}

Application::Application()
    : m_width(0), m_height(0), m_loading(false), m_device(nullptr), m_fileSystem(nullptr),
      m_touchScreen(nullptr), m_accelerometer(nullptr), m_gyroscope(nullptr), m_comms(nullptr), m_driver(nullptr),
      m_postEffects(false), m_environmentMaps(false), m_weather(false), m_shadows(false),
      m_roomDetail(false), m_frameLimiter(false), m_traceDivisor(1.0f), m_objectDistanceScale(1.0f),
      m_objectDistanceScaleOnline(1.0f), m_textureFilter(0), m_textureLodBias(0.0f), m_lastFrameTime(0),
      m_gyroscopeEnabled(false), m_useViewportSize(true), m_renderWidth(0), m_renderHeight(0), m_pendingKeyUp(-1),
      m_stringMgr(nullptr), m_argc(0), m_argv(nullptr), m_pauseRequested(false), m_drawMenuOverlay(true),
      m_drawGui(false), m_keyboard(nullptr), m_startupFailed(false)
{
    InitMemory();
    // Set before the string manager is built, so code reached from that constructor can already
    // find the application, though m_stringMgr is still null then.
    s_instance = this;
    m_stringMgr = new StringMgr(0);
}

Application::~Application()
{
    delete m_fileSystem;
    m_fileSystem = nullptr;
    // The name is static but goes with the instance; the null afterwards lets a later SetRoomName
    // start afresh.
    delete[] s_roomName;
    s_roomName = nullptr;
    delete m_stringMgr;
    m_stringMgr = nullptr;
    delete m_touchScreen;
    m_touchScreen = nullptr;
    delete m_accelerometer;
    m_accelerometer = nullptr;
    delete m_gyroscope;
    m_gyroscope = nullptr;
    // The billboard quad and its index buffer were made with this device's driver.
    korin::collada::CParticleSystemSceneNode::releaseBillboardBuffers();
    // An open transport would otherwise outlive the application with its link.
    delete m_comms;
    m_comms = nullptr;
    if (m_device)
    {
        // A device that others still hold must not keep delivering to this object.
        if (m_device->getEventReceiver() == this)
            m_device->setEventReceiver(nullptr);
        // Init stored the pointer without taking a reference, so this gives up the one the caller
        // handed over. The driver was obtained from the device and is forgotten with it.
        m_device->drop();
        m_device = nullptr;
        m_driver = nullptr;
    }
    korin::core::setProcessBufferHeapSize(0);
    // Cleared this late, s_instance still leads here while the members above are destroyed. The
    // test leaves the registration of another instance alone.
    if (s_instance == this)
        s_instance = nullptr;
    delete m_keyboard;
    m_keyboard = nullptr;
}

void Application::SetResolution(int width, int height)
{
    m_width = width;
    m_height = height;
}

void Application::InitWin32(korin::IDevice* device, int argc, char** argv)
{
    // Only the pointer is kept, so the argument array has to outlive the application.
    m_argc = argc;
    m_argv = argv;

    // Deleting first lets a repeated call replace the input objects without leaking the old ones.
    delete m_fileSystem;
    delete m_touchScreen;
    delete m_accelerometer;
    delete m_gyroscope;
    m_fileSystem = new FileSystemLinux();
    m_touchScreen = new TouchScreenIPhone();
    m_accelerometer = new AccelerometerIPhone();
    m_gyroscope = new GyroscopeIPhone();

    // Comes last because Init registers this object as event receiver, and onEvent forwards to the
    // touch screen made above.
    Init(device);
}

// Takes over the caller's reference to the device, which the destructor drops. A null device is
// accepted: the driver is then null too and the reduced settings are chosen.
void Application::Init(korin::IDevice* device)
{
    m_startupFailed = false;
    m_device = device;
    m_driver = device ? device->getVideoDriver() : nullptr;
    // The game's textures are uploaded without keeping their CPU copy.
    if (korin::video::CTextureManager* textures = m_driver ? m_driver->getTextureManager() : nullptr)
        textures->setFlag(korin::video::CTextureManager::ETMF_KEEP_CLIENT_DATA, false);
    if (!device)
        appLog("Application::Init: no engine device; nothing will be drawn\n");
    else
        device->setEventReceiver(this);

    // The first Update measures from here; from zero it would see the whole clock value as its
    // step.
    m_lastFrameTime = RealTimeNow();
    std::srand(static_cast<unsigned>(m_lastFrameTime));

    appDebugLog("Test logic --------------------------");

    const int driverType = m_driver ? static_cast<int>(m_driver->getDriverType()) : 0;
    // Any of bits 3 to 6 in the driver type turns the full settings on. A missing driver counts as
    // type 0 and gets the reduced ones, with the effects off and the object distance scales at 4
    // and 8 instead of 1.
    const bool drawing = (driverType & 0x78) != 0;
    if (drawing)
        appDebugLog("Init device isHtcDevice() --------------------------");
    else
        appDebugLog("test effect on LV01------------------------------");
    m_postEffects = drawing;
    m_environmentMaps = drawing;
    m_weather = drawing;
    m_shadows = drawing;
    m_roomDetail = drawing;
    m_frameLimiter = false;
    m_traceDivisor = drawing ? 1.0f : 0.42f;
    m_objectDistanceScale = drawing ? 1.0f : 4.0f;
    m_objectDistanceScaleOnline = drawing ? 1.0f : 8.0f;
    m_textureFilter = drawing ? 5 : 3;
    m_textureLodBias = drawing ? 0.0f : -0.5f;

    // The viewport is read once, here, so a later change of it does not reach the render size.
    // Without a driver the size keeps its earlier value, 0 by 0 after construction.
    if (m_useViewportSize)
    {
        if (m_driver)
        {
            const korin::core::rect<std::int32_t> viewport = m_driver->getCurrentViewport();
            m_renderWidth = viewport.getWidth();
            m_renderHeight = viewport.getHeight();
        }
    }
    else
    {
        m_renderWidth = 800;
        m_renderHeight = 480;
    }
}

int Application::RealTimeNow() const
{
    // The static timer stands in while there is no device, so the clock can be read before Init.
    // The cast turns large readings negative, which is why differences go through timeSince.
    const korin::ITimer* timer = m_device ? m_device->getTimer() : nullptr;
    return static_cast<int>(timer ? timer->getRealTime() : korin::os::Timer::getRealTime());
}

std::uint32_t Application::RealTime()
{
    return s_instance ? static_cast<std::uint32_t>(s_instance->RealTimeNow()) : korin::os::Timer::getRealTime();
}

// Call after a stretch that should not count as game time: the next Update then measures from this
// moment.
void Application::ResetTiming() { m_lastFrameTime = RealTimeNow(); }

void Application::Update()
{
    const int now = RealTimeNow();
    int dt = timeSince(now, m_lastFrameTime);
    // The baseline moves to the real time before the step is limited, so time above k_maxDt is
    // dropped and not made up in later frames.
    m_lastFrameTime = now;
    // The constant serves as the shortest step in the clock's units, not as a rate. It also
    // replaces a zero or negative difference.
    if (dt < k_minFramerate)
        dt = k_minFramerate;
    if (dt > k_maxDt)
        dt = k_maxDt;

    // There is no hardware key input on this platform, so no key release is ever pending.
    if (m_pendingKeyUp != -1)
        m_pendingKeyUp = -1;

    PathFinding::ResetDebugStats();

    // Input objects are given the absolute time, while the game, network manager and sound below
    // get the limited step.
    if (m_touchScreen)
        m_touchScreen->update(now);
    if (m_accelerometer)
        m_accelerometer->update(now);

    if (m_comms)
        m_comms->update();

    if (MerlinManager::Singleton)
        MerlinManager::Singleton->Update(dt);

    _Update(dt);

    // The scene manager is updated inside _Draw, so with a null driver that update is left out
    // along with the drawing.
    if (!IsNullDriver())
        _Draw(dt);

    if (SoundManager::s_instance)
        SoundManager::s_instance->Update(dt);

    if (m_gyroscope && m_gyroscopeEnabled)
        m_gyroscope->update(now);
}

void Application::_Draw(int dt)
{
    Gameplay* gameplay = Gameplay::s_instance;
    CustomSceneManager* scene = gameSceneManager(m_device);

    // A paused game keeps its scene still but is drawn all the same. Without a gameplay object,
    // nothing counts as paused.
    if (scene && !(gameplay && gameplay->IsPaused()))
    {
        // The world's speed factor scales scene time only: a step of 40 at factor 0.5 moves the
        // scene by 20, while the rest of the frame still gets 40.
        float ms = static_cast<float>(dt);
        if (gameplay && gameplay->GetWorld())
            ms *= gameplay->GetWorld()->GetSpeedFactor();
        scene->update(ms, false);
    }

    // Tested after the scene update, so scene time goes on through frames that are not rendered.
    if (!ShouldRender() || !m_driver)
        return;

    korin::video::SColor clearColor;
    // When no clear colour is given, neither colour nor depth is cleared and the passes draw over
    // what the buffers hold.
    if (GetClearColor(clearColor))
    {
        m_driver->setClearColor(clearColor);
        m_driver->beginScene();
        m_driver->clearBuffers(CLEAR_COLOR_AND_DEPTH);
    }
    else
    {
        m_driver->beginScene();
    }

    // Ordinals restart with each rendered frame, so a given s_drawId means the same node as long
    // as the drawing order stays the same.
    s_drawIdCount = 0;
    s_drawIdNode = nullptr;
    if (s_drawMask & k_drawMask3D)
        Draw3D();
    if (scene)
        scene->FlushRenderDebug();

    if (s_drawMask & k_drawMask2D)
    {
        m_driver->beginScene2D();
        m_driver->setOption(RENDER_STATE_2D, true);
        Draw2D();
        if (scene)
            scene->FlushRenderDebug2D();
        m_driver->endScene2D();
    }

    // Menus come after the 3D and 2D passes and so cover them; the briefing background goes first
    // to lie behind the menus.
    if (m_drawMenuOverlay && (s_drawMask & k_drawMaskMenus))
    {
        if (gameplay)
            gameplay->DrawBriefingBackground();
        if (MenuManager::s_instance)
        {
            const korin::core::rect<std::int32_t> viewport = m_driver->getCurrentViewport();
            MenuManager::s_instance->Draw(0, 0, viewport.getWidth(), viewport.getHeight());
        }
    }

    if (m_drawGui)
    {
        // The engine makes no GUI environment, so the GUI layer has nothing to draw.
        m_driver->beginScene2D();
        m_driver->endScene2D();
    }

    m_driver->endScene();
    m_driver->flush();
}

// Static, so it can be handed out as a plain function pointer; without an instance it does
// nothing.
void Application::LoadingRefreshCallback()
{
    if (s_instance)
        s_instance->_LoadingRefreshCallback();
}

void Application::_LoadingRefreshCallback()
{
    Gameplay* gameplay = Gameplay::s_instance;
    Hud* hud = gameplay ? gameplay->GetHud() : nullptr;
    MenuBase* loadingMenu = hud ? hud->GetLoadingMenu() : nullptr;
    // Past this test gameplay is known to be non-null, which the unguarded uses below rely on.
    if (!loadingMenu)
        return;

    const int now = RealTimeNow();
    const int elapsed = timeSince(now, m_lastFrameTime);
    // Too early a call leaves the baseline alone, so short gaps add up. With calls at 0.4, 0.8 and
    // 1.2 intervals, the third does the work and passes on the full 1.2, without the limits Update
    // applies.
    if (elapsed < k_loadingRefreshMs)
        return;
    // Update measures from here as well, so the loading time already handled does not reappear in
    // its next step.
    m_lastFrameTime = now;

    if (m_comms)
        m_comms->update();
    if (MerlinManager::Singleton)
    {
        MerlinManager::Singleton->Update(elapsed);
        MerlinManager::Singleton->SendKeepAlive();
    }
    WorldSynchronizer::UpdateMultiplayerMatchSettings();
    MenuManager* menus = MenuManager::s_instance;
    if (menus)
        menus->Update(elapsed);

    // The condition stays true on later refreshes, so StartBriefingSound is called again each time
    // and has to cope with that.
    if (loadingMenu->IsVisible() && menus && menus->GetElapsedTime() > 500)
        gameplay->StartBriefingSound();

    // Network and menus have advanced by now even without a screen. The return also guarantees a
    // driver for the calls below.
    if (IsNullDriver())
        return;

    korin::video::SColor clearColor;
    if (GetClearColor(clearColor))
    {
        m_driver->setClearColor(clearColor);
        m_driver->beginScene();
        m_driver->clearBuffers(CLEAR_COLOR_AND_DEPTH);
    }
    else
    {
        m_driver->beginScene();
    }
    // Only the background and the menus are drawn, without the 3D and 2D passes and without asking
    // s_drawMask.
    gameplay->DrawBriefingBackground();
    if (menus)
    {
        const korin::core::rect<std::int32_t> viewport = m_driver->getCurrentViewport();
        menus->Draw(0, 0, viewport.getWidth(), viewport.getHeight());
    }
    m_driver->endScene();
    m_driver->flush();
}

bool Application::onEvent(const korin::SEvent& event)
{
    // The menus see the event first but cannot consume it: their answer is ignored, and the touch
    // screen's is returned.
    if (MenuManager::s_instance)
        MenuManager::s_instance->onEvent(event);
    return m_touchScreen ? m_touchScreen->onEvent(event) : false;
}

void Application::Quit()
{
    Gameplay* gameplay = Gameplay::s_instance;
    if (gameplay && gameplay->GetWorldSynchronizer())
    {
        // The match as this device saw it, one line on standard output (scripts/match compares
        // the host's and the client's).
        char line[512];
        // The match is described before the disconnect is sent, so the line reports the state from
        // before leaving.
        gameplay->GetWorldSynchronizer()->DescribeMatch(line, sizeof line);
        // And how the match ended for this device: a client whose host has gone says so.
        std::printf("tarn: %s ended=%s\n", line, gameplay->DescribeMatchEnd());
        gameplay->GetWorldSynchronizer()->SendDisconnect(0);
    }
    // Also without a match: a transport left open would keep its link until the process ends.
    EndNetCommunication();
}

void Application::LoadLanguage(TypeLanguage language)
{
    if (m_stringMgr)
        m_stringMgr->SetLanguage(language);
}

void Application::Pause()
{
    appDebugLog("Win32 : Application::Pause()");
    Gameplay* gameplay = Gameplay::s_instance;
    // Nothing is paused here. The request is recorded only for a started world that is not paused
    // yet, and it stands until ClearPauseRequest.
    if (gameplay && gameplay->GetWorld() && gameplay->GetWorld()->IsReallyStarted() && !gameplay->IsPaused())
    {
        appDebugLog("Win32 : Application::RequestPause()");
        m_pauseRequested = true;
    }
}

void Application::Resume()
{
    if (m_touchScreen)
    {
        appDebugLog("Win32 : GetTouchScreen()->Reset()\n");
        m_touchScreen->Reset();
    }
    const Gameplay* gameplay = Gameplay::s_instance;
    // With the game paused or a pause still requested, the sounds stay silent on return. Without a
    // gameplay object they resume.
    if (!(gameplay && gameplay->IsPaused()) && !m_pauseRequested)
    {
        appDebugLog("Win32 : Application::Resume()\n");
        appDebugLog("Win32 : Application::ResumeAllSounds()\n");
        if (SoundManager::s_instance)
            SoundManager::s_instance->ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
    }
    else
    {
        appDebugLog("Win32 : Application::Resume()\n");
    }
}

void Application::ClearPauseRequest()
{
    appDebugLog("Win32 : Application::ClearPauseRequest()");
    m_pauseRequested = false;
}

void Application::EnterForeground()
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->EnterForeground();
}

// True means that a transport was created, not that anyone is connected; IsNetConnected answers
// that.
bool Application::StartNetCommunication(NetworkCst::ConnectionType type, bool isHost, const char* hostAddress,
                                        unsigned short port)
{
    // A host name cut to fit would reach some other host.
    if (hostAddress && std::strlen(hostAddress) >= static_cast<std::size_t>(Comms::k_hostNameSize))
    {
        appLog("StartNetCommunication: host name too long (%zu characters), no transport opened\n",
                    std::strlen(hostAddress));
        return false;
    }

    // The old transport goes before the type is checked, so an unsupported type ends the current
    // connection. A name refused above leaves it untouched.
    delete m_comms;
    m_comms = nullptr;

    if (type != NetworkCst::CONNECTION_LOCAL_WIFI && type != NetworkCst::CONNECTION_ONLINE)
        return false;

    CWlanIPhone* comms = new CWlanIPhone(type == NetworkCst::CONNECTION_ONLINE);
    if (!comms)
        return false;
    m_comms = comms;

    // Without an address the transport keeps its own host name and port. With one, the given port
    // is used unless the ShowAlpha01Server setting holds.
    if (hostAddress)
    {
        std::snprintf(comms->m_hostName, sizeof(comms->m_hostName), "%s", hostAddress);
        if (!GameSettings::GetInstance()->ShowAlpha01Server())
            comms->m_port = port;
    }

    comms->GetLocalDeviceName();

    if (isHost)
    {
        comms->StartServer(true);
        comms->ResetQueue();
        // A host has no server to wait for, so it counts as connected at once; a client starts
        // looking for servers instead.
        comms->m_alreadyConnected = true;
    }
    else
    {
        comms->StartClient();
        comms->DiscoverServers();
        comms->ResetQueue();
    }
    return true;
}

void Application::EndNetCommunication()
{
    if (!m_comms)
        return;
    // One more update before the delete gives the transport a last step after the disconnect that
    // Quit has just sent.
    m_comms->update();
    delete m_comms;
    m_comms = nullptr;
}

bool Application::IsNetConnected() const
{
    if (!m_comms)
        return false;
    // A host is connected as soon as its transport exists. A client needs both device 0 connected
    // and a connection id other than -1.
    if (m_comms->m_isHost)
        return true;
    return m_comms->IsDeviceConnected(0) && m_comms->GetConnectionId() != -1;
}

// The result points into one static buffer that the next call overwrites, so copy it to keep it,
// and do not call this from several threads at once. It is never null; a null argument gives the
// root followed by a slash.
const char* Application::GetResourcePath(const char* relative)
{
    const char* root = m_gAppPath ? m_gAppPath : "";
    if (!relative)
        relative = "";
    const int written = std::snprintf(s_pathBuffer, sizeof(s_pathBuffer), "%s/%s", root, relative);
    // snprintf returns the length the full path needs without its terminator, so a length equal to
    // the buffer size is already too long.
    if (written < 0 || written >= k_pathBufferSize)
    {
        // A cut path would name some other file; an empty one opens nothing.
        s_pathBuffer[0] = '\0';
        appLog("GET RESOURCE PATH : too long (%d characters), not used: %s/%s \n", written, root, relative);
        return s_pathBuffer;
    }
    appDebugLog("GET RESOURCE PATH : %s \n", s_pathBuffer);
    return s_pathBuffer;
}

void Application::GoToVexa()
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopAllSounds(-1, true);
    PlaybookOpenBrowser(CROSS_PROMOTION_URL);
}

void Application::GoToPiazza()
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopAllSounds(-1, true);
    openPiazza(COMMUNITY_URL);
}

// The url must not carry a query of its own, since one is appended: language 1 gives
// "?lg=fr&QGI=1".
void Application::openPiazza(const char* url)
{
    if (!url)
        return;
    char address[1024];
    const int written =
        std::snprintf(address, sizeof(address), "%s?lg=%s&QGI=%d", url, communityLanguageCode(), COMMUNITY_GAME_ID);
    // A cut address could lose its parameters or lead elsewhere, so it is not opened at all.
    if (written < 0 || written >= static_cast<int>(sizeof(address)))
    {
        appLog("openPiazza: address too long (%d characters), not opened\n", written);
        return;
    }
    nav_invoke(address, nullptr);
}

void Application::GoToTwitter() { PlaybookOpenBrowser(SOCIAL_NETWORK_URL); }

void Application::PlaybookOpenBrowser(const char* url)
{
    if (url)
        nav_invoke(url, nullptr);
}

void Application::ShowAlert(const char*, const char*, const char*) {}

bool Application::IsNullDriver() const
{
    // A missing driver counts as a null driver, so callers may use m_driver without a test once
    // this returns false.
    return !m_driver || m_driver->getDriverType() == korin::video::EDT_NULL_DRIVER;
}

Keyboard* Application::GetKeyboard()
{
    // Created on first use. After RemoveKeyboard the next call makes a new one, so pointers
    // obtained earlier must not be kept.
    if (!m_keyboard)
        m_keyboard = new Keyboard();
    return m_keyboard;
}

// Asks without creating: no keyboard means no edit mode.
bool Application::IsKeyboardInEditMode() const { return m_keyboard && m_keyboard->IsEditMode(); }

void Application::RemoveKeyboard()
{
    delete m_keyboard;
    m_keyboard = nullptr;
}

// The argument is ignored and the flag ends up off, so Update does not step the gyroscope.
void Application::SetGyroscopeEnabled(bool) { m_gyroscopeEnabled = false; }

void Application::SetRoomName(const char* name)
{
    char* copy = nullptr;
    if (name)
    {
        const std::size_t length = std::strlen(name);
        copy = new char[length + 1];
        if (copy)
            std::memcpy(copy, name, length + 1);
    }
    // The old name is freed only after the copy is made, so passing s_roomName itself works. A
    // null name clears it.
    delete[] s_roomName;
    s_roomName = copy;
}

void Application::StopAutoStartGame()
{
    s_autoStartGame = false;
    s_autoStartGameHost = false;
}

namespace {

void showMultiplayerMessage(const char* menuName, int id)
{
    if (MenuManager* menus = MenuManager::s_instance)
    {
        if (MenuBase* menu = menus->GetMenuByName(menuName))
        {
            // The menu is pushed before it is told which message to show.
            menus->PushMenu(menu);
            menu->DisplayError(id);
        }
    }
    // Set even when the menu manager or the named menu was not found.
    if (MerlinManager::Singleton)
        MerlinManager::Singleton->SetShowingMessage(true);
}

} // namespace

void Application::ShowMPMessage(int id) { showMultiplayerMessage("menu_multiplayermessagebox", id); }

void Application::ShowMPError(int id) { showMultiplayerMessage("menu_multiplayererrormessagebox", id); }
