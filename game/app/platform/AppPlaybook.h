#pragma once
// The bridge between the platform loop and the application: the AppPlaybook object that the
// loop calls, and the entry functions that own the application, the engine device, the
// window size, the application folder and the paused and alive flags.

#include "engine/video/EDriverTypes.h"

namespace korin {
class IDevice;
}

// The window size given to onAppInit, and its copy that other parts of the game read.
extern int s_windowWidth;
extern int s_windowHeight;
extern int kWindowWidth;
extern int kWindowHeight;
// 1 once the bridge exists (and while it has an application).
extern int g_appAlive;
// 1 between appPause and appResume.
extern int g_appPaused;

// The driver the engine device is created with: the OpenGL ES 2 driver, over the context that
// the screen made current before the application starts.
constexpr korin::video::E_DRIVER_TYPE k_appDriverType = korin::video::EDT_OPENGL_ES2;

// Points m_gAppPath at a 512-byte zero-filled buffer holding "app/native".
void initPath();
// Creates the application and the engine device and initialises the application. False, with
// a log line, when the application or the device cannot be created, and when the application
// could not load the data it needs (it has said which on standard error).
bool appInit();
// One frame unless paused; 1 when a frame was due, 0 when paused or without an application.
int appUpdate();
// kind 1 press, 0 release, 2 move; touch ids above 1 are dropped.
void appOnTouch(int kind, int x, int y, int touchId);
void appPause();
void appResume();
// Quits the application, then releases it and with it the engine device (the engine's exit
// steps run), so that the process can end once the platform is down too.
void appDestroy();
// The engine device of the application; null before appInit and after appDestroy.
korin::IDevice* appDevice();

class AppPlaybook
{
public:
    static AppPlaybook& instance();

    // Sound engine seam: pauses every emitter of the groups with a fade. The default is the
    // sound engine's; tests install a double.
    typedef void (*PauseAllEmittersFunction)(unsigned groupMask, float fadeSeconds);
    static PauseAllEmittersFunction PauseAllEmitters;

    bool onAppInit(int width, int height);
    bool onAppUpdate();
    void onAppPause();
    void onAppResume();
    void onAppDestroy();
    void onTouchPress(int touchId, int x, int y);
    void onTouchRelease(int touchId, int x, int y);
    void onTouchMove(int touchId, int x, int y);

    // "<working directory>/app/native/data/intro/logo.mp4". Null, with a log line, when the
    // working directory is unknown or the path does not fit the 256-byte buffer.
    const char* getVideoFileName();

    const char* getDataFolder() const { return m_dataFolder; }

private:
    AppPlaybook();

    char m_dataFolder[8];
    char m_videoPath[256];
};
