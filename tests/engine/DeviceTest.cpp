/*
 * Drives a device through creation, event delivery, timing, cursor handling and release, mostly
 * over the null driver so that no window or GL context is needed. The fixture installs a recording
 * factory and receiver; the device builds its scene manager through that factory, and tests then
 * compare what was recorded with what they posted. Logger, resource manager, timer and
 * initialization count are process-wide, so a test that gets a device must drop it before it ends,
 * or the next test fails in SetUp. The video mode list is tested on its own at the end, without a
 * device.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/CKorinFactory.h"
#include "engine/ILogger.h"
#include "engine/ITimer.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/korinInit.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/CAndroidDevice.h"
#include "engine/korin.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/LogCapture.h"

namespace {

using korin::CKorinFactory;
using korin::IDevice;
using korin::SEvent;
using korin::SCreationParameters;
using korin::core::dimension2d;
using korin::video::EDT_NULL_DRIVER;

// Logged once for each device that is created, so tests comparing the whole log expect it as the
// first line.
const char* const VERSION_LINE = "Korin Engine version 0.1.0.2";

// The event is value-initialized, so fields not set here are zero. Tests use the ID to tell events
// apart and to check their order.
SEvent pointerEvent(int id, int x, int y, korin::EPOINTER_INPUT_EVENT kind = korin::EPIE_PRESSED)
{
    SEvent event{};
    event.EventType = korin::EET_POINTER_INPUT_EVENT;
    event.PointerInput.ID = id;
    event.PointerInput.X = x;
    event.PointerInput.Y = y;
    event.PointerInput.Event = kind;
    return event;
}

// Reduces recorded events to their IDs, so that order and number can be compared in a single
// expectation.
std::vector<int> ids(const std::vector<SEvent>& events)
{
    std::vector<int> out;
    for (const SEvent& event : events)
        out.push_back(event.PointerInput.ID);
    return out;
}

// The application's receiver: records input events, answering with a fixed value, and
// captures the log.
class RecordingReceiver : public tarn::test::LogCapture
{
public:
    bool onEvent(const SEvent& event) override
    {
        // Log lines travel the same path as input. Sorting them out here keeps the version line
        // out of Events, whose size the tests count.
        if (event.EventType == korin::EET_LOG_TEXT_EVENT)
            return LogCapture::onEvent(event);
        // Recorded before the hook runs, so an event that the hook posts is listed after the one
        // that caused it.
        Events.push_back(event);
        if (OnInput)
            OnInput(event);
        return AbsorbInput;
    }

    std::vector<SEvent> Events;
    // False lets an event travel on to the scene manager, which the delivery tests rely on unless
    // they set it.
    bool AbsorbInput = false;
    std::function<void(const SEvent&)> OnInput;
};

// A scene manager that records the input it is given.
class RecordingSceneManager : public korin::scene::CSceneManager
{
public:
    // Built over nothing at all: the tests only ask it for recorded events and its reference
    // count, so it needs no driver or file system.
    RecordingSceneManager()
        : CSceneManager(nullptr, boost::intrusive_ptr<korin::io::IFileSystem>(), nullptr, nullptr, nullptr)
    {
    }

    // The base version is not called, so neither cameras nor nodes influence the outcome; Answer
    // alone decides whether the device sees the event as absorbed.
    bool postEventFromUser(const SEvent& event) override
    {
        Events.push_back(event);
        return Answer;
    }

    std::vector<SEvent> Events;
    bool Answer = false;
};

// Makes the device's scene manager a recording one.
class RecordingFactory : public CKorinFactory
{
public:
    // Notes the arguments so that a test can check them against the device's own objects. The file
    // system is kept as a bare pointer, which adds no reference to it.
    korin::scene::CSceneManager* createSceneManager(korin::video::IVideoDriver* driver,
                                                    const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                                                    korin::gui::ICursorControl* cursorControl,
                                                    korin::gui::IGUIEnvironment*) override
    {
        Driver = driver;
        FileSystem = fileSystem.get();
        CursorControl = cursorControl;
        // The new manager's first reference goes to the device with the return value. The pointer
        // kept here is for looking only and must not be used after the device is dropped.
        SceneManager = new RecordingSceneManager();
        ++SceneManagersMade;
        return SceneManager;
    }

    // Names the manager made last; with two devices alive, the first one's manager is no longer
    // reachable from here.
    RecordingSceneManager* SceneManager = nullptr;
    korin::video::IVideoDriver* Driver = nullptr;
    korin::io::IFileSystem* FileSystem = nullptr;
    korin::gui::ICursorControl* CursorControl = nullptr;
    int SceneManagersMade = 0;
};

// Gives each device test a fresh factory and receiver. Members are built in declaration order and
// destroyed in reverse, and both the saving and the restoring of the factory in use depend on
// that.
class Device : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a leaked device is reported as
    // such and not as a puzzling mismatch of shared state later on.
    void SetUp() override { ASSERT_EQ(korin::os::Printer::Logger, nullptr) << "a device of an earlier test lives on"; }

    ~Device() override
    {
        // The factory in use goes back to what it was; the test's own dies with the fixture.
        CKorinFactory::s_instance = PreviousFactory;
    }

    // The caller owns the result and must drop it. The 1024 by 600 size matters: the cursor tests
    // compute their expected pixels and fractions from it.
    IDevice* create(korin::IEventReceiver* receiver)
    {
        return korin::createDevice(EDT_NULL_DRIVER, dimension2d<int>(1024, 600), 16, false, false, false, receiver);
    }

    // Must stay above Factory: constructing a factory replaces s_instance, so the old value has to
    // be read before that happens.
    CKorinFactory* PreviousFactory = CKorinFactory::s_instance;
    RecordingFactory Factory;
    RecordingReceiver Receiver;
};

// Checks the state of a freshly created device against its globals and defaults, then checks that
// the last drop clears those globals again.
TEST_F(Device, NullDriverDeviceComesUpWholeAndLogsTheVersionOnce)
{
    IDevice* device = create(&Receiver);
    ASSERT_NE(device, nullptr);

    // The count of one rules out a repeated version line, and the total of one rules out any other
    // message during a normal start.
    EXPECT_EQ(Receiver.count(VERSION_LINE), 1);
    EXPECT_EQ(Receiver.Lines.size(), 1u);
    EXPECT_EQ(Receiver.Lines[0].level, korin::ELL_INFORMATION);

    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), EDT_NULL_DRIVER);
    EXPECT_STREQ(device->getVideoDriver()->getName().c_str(), "NullDriver");
    EXPECT_EQ(device->getVideoDriver()->getDevice(), device);
    // The null driver's framebuffer has the window's size.
    ASSERT_NE(device->getVideoDriver()->getScreenFramebuffer(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getScreenFramebuffer()->getSize(), dimension2d<int>(1024, 600));
    EXPECT_EQ(device->getVideoDriver()->getCurrentViewport(), korin::core::rect<int>(0, 0, 1024, 600));
    ASSERT_NE(device->get2DDriver(), nullptr);
    EXPECT_EQ(device->get2DDriver()->getVideoDriver(), device->getVideoDriver());
    EXPECT_EQ(device->getGUIEnvironment(), nullptr);
    EXPECT_NE(device->getTimer(), nullptr);
    EXPECT_NE(device->getCursorControl(), nullptr);
    EXPECT_NE(device->getFileSystem(), nullptr);

    // The scene manager came from the factory in use, over the device's driver, file system
    // and cursor control.
    EXPECT_EQ(Factory.SceneManagersMade, 1);
    EXPECT_EQ(device->getSceneManager(), Factory.SceneManager);
    EXPECT_EQ(Factory.Driver, device->getVideoDriver());
    EXPECT_EQ(Factory.FileSystem, device->getFileSystem().get());
    EXPECT_EQ(Factory.CursorControl, device->getCursorControl());

    // The process-wide pointers must name this device's own objects, not merely be set, since
    // engine code reaches the logger and resource files through them.
    EXPECT_EQ(korin::os::Printer::Logger, device->getLogger());
    EXPECT_EQ(korin::collada::CResFileManager::Inst, device->getResFileManager());
    EXPECT_EQ(korin::collada::CResFileManager::Inst->getDevice(), device);
    EXPECT_EQ(korin::collada::CAnimationStreamingManager::Instance, device->getAnimationStreamingManager());

    // These are the values after creation. Size, color depth and receiver came in as arguments;
    // the others were not given by the test, so changing a default has to be matched here.
    const SCreationParameters& parameters = device->getCreationParameters();
    EXPECT_EQ(parameters.WindowSize, dimension2d<int>(1024, 600));
    EXPECT_EQ(parameters.ColorBits, 16);
    EXPECT_EQ(parameters.DepthBits, 16);
    EXPECT_EQ(parameters.ReservedSize, 0x40000);
    EXPECT_EQ(parameters.ReservedIds[0], -1);
    EXPECT_EQ(parameters.BatchDriverVertexBufferSize, 0x500000u);
    EXPECT_EQ(parameters.BatchDriverIndexBufferSize, 0xA0000u);
    EXPECT_EQ(parameters.AppendMeshBufferVertexSize, 0x10000u);
    EXPECT_EQ(parameters.AppendMeshBufferIndexSize, 0x2000u);
    EXPECT_STREQ(parameters.EngineVersion, "0.1.0.2");
    EXPECT_EQ(parameters.EventReceiver, &Receiver);

    EXPECT_FALSE(device->isFullscreen());
    EXPECT_EQ(static_cast<int>(device->getColorFormat()), 5);
    EXPECT_FALSE(device->isWindowActive());
    ASSERT_NE(device->getVideoModeList(), nullptr);
    // The list is empty, so index 0 is already out of range. Such an index, like -1 below, answers
    // with zeros.
    EXPECT_EQ(device->getVideoModeList()->getVideoModeCount(), 0);
    EXPECT_EQ(device->getVideoModeList()->getVideoModeResolution(0), dimension2d<int>(0, 0));
    EXPECT_EQ(device->getVideoModeList()->getVideoModeDepth(-1), 0);
    EXPECT_EQ(device->getVideoModeList()->getDesktopResolution(), dimension2d<int>(0, 0));

    // True means that the last reference went and the device was destroyed, which is what allows
    // the three pointers below to be expected null.
    EXPECT_TRUE(device->drop());
    EXPECT_EQ(korin::os::Printer::Logger, nullptr);
    EXPECT_EQ(korin::collada::CResFileManager::Inst, nullptr);
    EXPECT_EQ(korin::collada::CAnimationStreamingManager::Instance, nullptr);
}

TEST_F(Device, WithoutReceiverTheVersionLineGoesToStandardOutput)
{
    // Capturing has to begin before creation, because the line is written while the device is
    // being built.
    testing::internal::CaptureStdout();
    IDevice* device = create(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(out, std::string(VERSION_LINE) + "\n");
    device->drop();
}

// Posting with true as second argument queues the event: it is accepted at once, but neither the
// receiver nor the scene manager sees it until run().
TEST_F(Device, QueuedEventsWaitForRunAndArriveInPostingOrder)
{
    IDevice* device = create(&Receiver);
    ASSERT_NE(device, nullptr);

    // An event queued while the queue is being delivered arrives in the same run.
    Receiver.OnInput = [&](const SEvent& event) {
        // The ID test ends the chain. Without it, each delivered event would queue another one,
        // and a run that also delivers late arrivals would not finish.
        if (event.PointerInput.ID == 1)
            device->postEventFromUser(pointerEvent(3, 0, 0), true);
    };

    EXPECT_TRUE(device->postEventFromUser(pointerEvent(1, 10, 20), true));
    EXPECT_TRUE(device->postEventFromUser(pointerEvent(2, 30, 40, korin::EPIE_MOVED), true));
    EXPECT_TRUE(Receiver.Events.empty());
    EXPECT_TRUE(Factory.SceneManager->Events.empty());

    // Read just before run() so that the comparison covers exactly one frame step, whatever count
    // earlier devices left behind.
    const unsigned ticks = korin::os::Timer::TickCount;
    EXPECT_TRUE(device->run());
    EXPECT_EQ(korin::os::Timer::TickCount, ticks + 1);

    // Event 3 was queued while 1 was being delivered, yet it comes after 2: late arrivals join the
    // end of the queue.
    EXPECT_EQ(ids(Receiver.Events), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Receiver.Events[1].PointerInput.X, 30);
    EXPECT_EQ(Receiver.Events[1].PointerInput.Event, korin::EPIE_MOVED);
    // The receiver does not absorb, so the scene manager gets the same three events in the same
    // order.
    EXPECT_EQ(ids(Factory.SceneManager->Events), (std::vector<int>{1, 2, 3}));

    // Delivered once: the next run finds the queue empty.
    device->run();
    EXPECT_EQ(Receiver.Events.size(), 3u);
    device->drop();
}

// The receiver is asked first and the scene manager second; the returned value tells whether
// either of them absorbed the event.
TEST_F(Device, FirstToAbsorbStopsDelivery)
{
    struct Case
    {
        bool receiverAbsorbs;
        bool sceneAbsorbs;
        bool sceneSeesIt;
        bool result;
    };
    // In the first row both would absorb, which shows that the scene manager is not asked once the
    // receiver has said yes. The last row is the one where the result is false.
    const Case cases[] = {
        {true, true, false, true},
        {false, true, true, true},
        {false, false, true, false},
    };
    IDevice* device = create(&Receiver);
    ASSERT_NE(device, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "receiver absorbs " << c.receiverAbsorbs << ", scene absorbs "
                                        << c.sceneAbsorbs);
        // One device serves all rows, so the records are emptied to let the size checks below
        // count a single event.
        Receiver.Events.clear();
        Factory.SceneManager->Events.clear();
        Receiver.AbsorbInput = c.receiverAbsorbs;
        Factory.SceneManager->Answer = c.sceneAbsorbs;

        EXPECT_EQ(device->postEventFromUser(pointerEvent(7, 1, 2)), c.result);
        EXPECT_EQ(Receiver.Events.size(), 1u);
        EXPECT_EQ(Factory.SceneManager->Events.size(), c.sceneSeesIt ? 1u : 0u);
    }
    device->drop();
}

TEST_F(Device, WithNobodyToReceiveAnEventIsNotAbsorbed)
{
    // The engine's own scene manager has no camera to give the event to.
    CKorinFactory::s_instance = nullptr;
    // With the instance set to null, creation falls back to the default factory, so the device
    // gets a real scene manager and not the recording one.
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->getSceneManager(), nullptr);
    EXPECT_FALSE(device->postEventFromUser(pointerEvent(1, 0, 0)));
    device->drop();
}

// A mismatch of versions is only a warning: the device is still created, and checkVersion()
// reports the difference through its result and one log line.
TEST_F(Device, VersionCheckWarnsWithBothVersions)
{
    SCreationParameters parameters;
    parameters.EventReceiver = &Receiver;
    // The "%s" proves that the text is passed on literally. If the finished message were used as a
    // format string, these two characters would not survive.
    parameters.EngineVersion = "0.0.9%s";
    IDevice* device = korin::createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);

    const std::string warning = "Warning: The library version of the Korin Engine (0.1.0.2) does not match the "
                                "version the application was compiled with (0.0.9%s). This may cause problems.";
    ASSERT_EQ(Receiver.texts(), (std::vector<std::string>{VERSION_LINE, warning}));
    EXPECT_EQ(Receiver.Lines[1].level, korin::ELL_WARNING);

    // Emptied so that the size checked at the end counts only the lines of the direct calls below.
    Receiver.Lines.clear();
    EXPECT_TRUE(device->checkVersion("0.1.0.2"));
    EXPECT_TRUE(Receiver.Lines.empty());
    // This string begins with the library's version, so a comparison by prefix would wrongly
    // accept it. A null version counts as a mismatch too, which makes two warnings in all.
    EXPECT_FALSE(device->checkVersion("0.1.0.20"));
    EXPECT_FALSE(device->checkVersion(nullptr));
    EXPECT_EQ(Receiver.Lines.size(), 2u);
    device->drop();
}

// The logger is reference-counted across devices: the second device joins the one it finds instead
// of making its own.
TEST_F(Device, SecondDeviceSharesTheLogger)
{
    RecordingReceiver second;
    IDevice* first = create(&Receiver);
    IDevice* other = create(&second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);

    EXPECT_EQ(first->getLogger(), other->getLogger());
    EXPECT_EQ(korin::os::Printer::Logger, first->getLogger());
    // One reference for each device. Dropping the first leaves one, so the global pointer must
    // stay valid until the second goes.
    EXPECT_EQ(first->getLogger()->getReferenceCount(), 2);
    // The shared logger reports to the receiver of the device created last.
    EXPECT_EQ(second.count(VERSION_LINE), 1);

    // The device itself is destroyed here, although the logger it shared lives on.
    EXPECT_TRUE(first->drop());
    ASSERT_NE(korin::os::Printer::Logger, nullptr);
    EXPECT_EQ(korin::os::Printer::Logger, other->getLogger());
    korin::os::Printer::log("still logging", korin::ELL_INFORMATION);
    EXPECT_EQ(second.count("still logging"), 1);

    EXPECT_TRUE(other->drop());
    EXPECT_EQ(korin::os::Printer::Logger, nullptr);
}

// The receiver belongs to the application and may die before the logger does, so a departing
// device has to take its receiver out of the shared logger.
TEST_F(Device, LoggerOutlivingADeviceLetsGoOfThatDevicesReceiver)
{
    IDevice* first = create(&Receiver);
    IDevice* other = nullptr;
    {
        RecordingReceiver second;
        other = create(&second);
        ASSERT_NE(other, nullptr);
        // Dropped inside the block, while the receiver still exists. After the closing brace a
        // message sent to it would touch a destroyed object.
        other->drop();
        EXPECT_EQ(second.count(VERSION_LINE), 1);
    }
    // The second receiver is gone; the logger must not reach it any more.
    testing::internal::CaptureStdout();
    // With no receiver set, the logger falls back to standard output, even though the first device
    // is still alive and once had a receiver of its own.
    korin::os::Printer::log("after the second device", korin::ELL_INFORMATION);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after the second device\n");

    // Setting the receiver again hands it back to the logger.
    first->setEventReceiver(&Receiver);
    korin::os::Printer::log("back", korin::ELL_INFORMATION);
    EXPECT_EQ(Receiver.count("back"), 1);
    first->drop();
}

// Follows the reference count of a substitute manager through setting, setting again, resetting
// and the device's end, and checks where input goes at each stage.
TEST_F(Device, InputReceivingSceneManagerTakesInputUntilReset)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    RecordingSceneManager* main = Factory.SceneManager;
    RecordingSceneManager* other = new RecordingSceneManager();

    device->setInputReceivingSceneManager(other);
    // One reference is the test's own from new, the second is the device's.
    EXPECT_EQ(other->getReferenceCount(), 2);
    device->postEventFromUser(pointerEvent(1, 0, 0));
    EXPECT_EQ(ids(other->Events), (std::vector<int>{1}));
    EXPECT_TRUE(main->Events.empty());

    // The same manager again while the device holds its only reference: grabbed before the
    // old one is dropped, so it stays alive.
    EXPECT_FALSE(other->drop());
    // The count goes from 1 to 2 and back to 1. Dropping first would take it to 0 and destroy the
    // manager that is about to be stored.
    device->setInputReceivingSceneManager(other);
    EXPECT_EQ(other->getReferenceCount(), 1);
    device->postEventFromUser(pointerEvent(2, 0, 0));
    EXPECT_EQ(ids(other->Events), (std::vector<int>{1, 2}));
    // Takes back a reference for the test, so that the reset below leaves the object alive to be
    // inspected.
    other->grab();

    // Null gives up the device's reference and sends input to the device's own scene manager
    // again.
    device->setInputReceivingSceneManager(nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1);
    device->postEventFromUser(pointerEvent(3, 0, 0));
    EXPECT_EQ(ids(main->Events), (std::vector<int>{3}));
    EXPECT_EQ(other->Events.size(), 2u);

    // A manager still set when the device goes is released with it.
    device->setInputReceivingSceneManager(other);
    // The count goes from 2 to 1 as the device lets go, and the test's final drop then destroys
    // the manager.
    device->drop();
    EXPECT_EQ(other->getReferenceCount(), 1);
    EXPECT_TRUE(other->drop());
}

// Covers both ways of getting a factory: the one constructed last, or a default made on demand
// when none is set.
TEST_F(Device, FactoryInstanceIsTheLastConstructedElseOneDefault)
{
    EXPECT_EQ(CKorinFactory::getInstance(), &Factory);
    // Asked twice on purpose: the first call must not change which factory the second one returns.
    EXPECT_EQ(CKorinFactory::getInstance(), &Factory);

    CKorinFactory::s_instance = nullptr;
    CKorinFactory* defaultFactory = CKorinFactory::getInstance();
    ASSERT_NE(defaultFactory, nullptr);
    EXPECT_NE(defaultFactory, &Factory);
    EXPECT_EQ(CKorinFactory::getInstance(), defaultFactory);

    // The default makes the engine's objects: a file system, a scene manager, no GUI.
    boost::intrusive_ptr<korin::io::IFileSystem> fileSystem = defaultFactory->createFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    // What a factory returns carries exactly one reference, so whoever asked for it is its sole
    // owner; the same holds for the scene manager below.
    EXPECT_EQ(fileSystem->getReferenceCount(), 1);
    korin::scene::CSceneManager* sceneManager = defaultFactory->createSceneManager(nullptr, fileSystem, nullptr, nullptr);
    ASSERT_NE(sceneManager, nullptr);
    EXPECT_EQ(sceneManager->getReferenceCount(), 1);
    // A real, empty scene: its root and no active camera to absorb input.
    ASSERT_NE(sceneManager->getRootSceneNode(), nullptr);
    EXPECT_EQ(sceneManager->getRootSceneNode()->getType(), korin::scene::ESNT_SCENE_MANAGER);
    EXPECT_TRUE(sceneManager->getRootSceneNode()->getChildren().empty());
    EXPECT_FALSE(sceneManager->postEventFromUser(pointerEvent(1, 0, 0)));
    sceneManager->drawAll();
    // Being true, this confirms that neither the root node nor drawAll() left a reference to the
    // manager behind.
    EXPECT_TRUE(sceneManager->drop());
    EXPECT_EQ(defaultFactory->createGUIEnvironment(fileSystem, nullptr, nullptr), nullptr);

    // Constructing a factory makes it the one in use; destroying it leaves the instance alone.
    {
        RecordingFactory later;
        EXPECT_EQ(CKorinFactory::getInstance(), &later);
    }
    // The instance still holds the address of the factory that has just been destroyed. It may be
    // compared but not used, hence the fixture's factory is put back at once.
    EXPECT_NE(CKorinFactory::s_instance, nullptr);
    CKorinFactory::s_instance = &Factory;
}

namespace {
// Kept at namespace scope because countingStep is a plain function and has no object in which to
// store its counts.
int g_starts = 0;
int g_ends = 0;
// One function serves both directions: true counts a start-up, false a shut-down.
void countingStep(bool starting) { ++(starting ? g_starts : g_ends); }
} // namespace

// A scene manager over the device's driver, as the engine's own, that notes at its end who
// still holds the driver and whether the device still has its timer and resource files.
class TearDownSceneManager : public korin::scene::CSceneManager
{
public:
    TearDownSceneManager(korin::video::IVideoDriver* driver, const boost::intrusive_ptr<korin::io::IFileSystem>& files,
                         std::vector<std::string>* seen)
        : CSceneManager(driver, files, nullptr, nullptr, nullptr), Seen(seen)
    {
        // The device holds the driver too; the scene manager and its own parts hold the rest.
        OwnHolders = driver->getReferenceCount() - 1;
    }
    // A derived destructor body runs before the base destructor, so the scene's own references
    // still count here. With 2 of its own, a remaining count of 2 gives 0 others, and 3 would mean
    // that someone else still holds the driver.
    ~TearDownSceneManager() override
    {
        const int others = getVideoDriver()->getReferenceCount() - OwnHolders;
        Seen->push_back("other driver holders " + std::to_string(others));
        Seen->push_back(korin::collada::CResFileManager::Inst ? "resource files live" : "no resource files");
    }

private:
    // Points into the factory, which outlives the manager. The notes are written during
    // destruction, so they could not be read from the manager itself.
    std::vector<std::string>* Seen;
    int OwnHolders = 0;
};

// Hands each manager a place for its notes that the test can still read once the device is gone.
class TearDownFactory : public CKorinFactory
{
public:
    korin::scene::CSceneManager* createSceneManager(korin::video::IVideoDriver* driver,
                                                    const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                                                    korin::gui::ICursorControl*, korin::gui::IGUIEnvironment*) override
    {
        return new TearDownSceneManager(driver, fileSystem, &Seen);
    }

    std::vector<std::string> Seen;
};

// The device lets go of the 2D driver and the video driver before the scene managers, whose
// own reference keeps the driver whole for their nodes, and of the resource files only after
// the timer.
TEST_F(Device, TearDownReleasesTheDriverBeforeTheScenesAndTheResourceFilesAfter)
{
    // Its construction makes it the factory in use, ahead of the fixture's. It must therefore
    // exist before the device is created, and it must outlive that device.
    TearDownFactory tearDown;
    IDevice* device = create(&Receiver);
    ASSERT_NE(device, nullptr);
    device->drop();
    EXPECT_EQ(tearDown.Seen, (std::vector<std::string>{"other driver holders 0", "resource files live"}));
}

TEST_F(Device, StartUpAndShutDownStepsRunOnceForTwoDevices)
{
    // The expectations below are absolute counts, so they hold only when no other device is alive
    // at this point.
    ASSERT_EQ(korin::InitializationCount, 0);
    korin::registerInitStep(countingStep);
    // Set to zero right before the first device, so that only the steps caused by this test are
    // counted.
    g_starts = g_ends = 0;

    IDevice* first = create(nullptr);
    IDevice* other = create(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    // The step belongs to the change from 0 to 1 device; the second device raises the count to 2
    // without running it again.
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(korin::InitializationCount, 2);

    first->drop();
    // Going from 2 devices to 1 runs nothing. Shut-down waits for the change from 1 to 0 below.
    EXPECT_EQ(g_ends, 0);
    other->drop();
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(korin::InitializationCount, 0);
}

// Checks that a failed creation returns null, logs one error after the version line and leaves no
// shared state behind.
TEST_F(Device, DriverTypesWithoutADriverGiveNoDevice)
{
    struct Case
    {
        // A plain int, so that the table can also list numbers that are no valid driver type; the
        // cast happens where the parameter is filled in.
        int type;
        const char* error;
    };
    const Case cases[] = {
        {128, "This driver is not available in Linux. Try OpenGL or Software renderer."},
        {256, "This driver is not available in Linux. Try OpenGL or Software renderer."},
        {2, "Unable to create video driver of unknown type."},
        {-1, "Unable to create video driver of unknown type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "driver type " << c.type);
        // The receiver is shared by all rows, and the complete log is compared for each of them.
        Receiver.Lines.clear();
        SCreationParameters parameters;
        parameters.DriverType = static_cast<korin::video::E_DRIVER_TYPE>(c.type);
        parameters.EventReceiver = &Receiver;

        testing::internal::CaptureStdout();
        EXPECT_EQ(korin::createDeviceEx(parameters), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        // Only the OpenGL ES 2 type announces its attempt on standard output.
        EXPECT_EQ(out, "");
        ASSERT_EQ(Receiver.texts(), (std::vector<std::string>{VERSION_LINE, c.error}));
        EXPECT_EQ(Receiver.Lines[1].level, korin::ELL_ERROR);
        // Scene creation comes after the driver, so a failure there must not reach the factory at
        // all.
        EXPECT_EQ(Factory.SceneManagersMade, 0);
        // The device that came up without a driver was released whole.
        EXPECT_EQ(korin::os::Printer::Logger, nullptr);
        EXPECT_EQ(korin::InitializationCount, 0);
    }
}

TEST_F(Device, TheOpenGLES2DriverWithoutAGLContextGivesNoDevice)
{
    // No GL context is current here: the driver reads no GL version and refuses to start.
    SCreationParameters parameters;
    parameters.DriverType = korin::video::EDT_OPENGL_ES2;
    parameters.EventReceiver = &Receiver;
    testing::internal::CaptureStdout();
    EXPECT_EQ(korin::createDeviceEx(parameters), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the announcement is the first output.
    EXPECT_EQ(out.rfind("video::createOpenGLES2Driver()\n", 0), 0u) << out;
    // Looked for anywhere in the text, because the driver may print lines of its own between the
    // announcement and the failure.
    EXPECT_NE(out.find("video::createOpenGLES2Driver() failed!\n"), std::string::npos) << out;
    EXPECT_EQ(Factory.SceneManagersMade, 0);
    EXPECT_EQ(korin::os::Printer::Logger, nullptr);
    EXPECT_EQ(korin::InitializationCount, 0);
}

// A platform device over a driver whose screen framebuffer starts at (10, 20).
class OffsetFramebuffer : public korin::video::IVideoDriver::IFramebuffer
{
public:
    OffsetFramebuffer(korin::video::IVideoDriver* driver, int x, int y)
        : IFramebuffer(driver, korin::core::dimension2d<std::int32_t>(1004, 580))
    {
        ScreenOriginX = x;
        ScreenOriginY = y;
    }
    // Binding reports success without doing anything, since this framebuffer exists only to supply
    // an origin.
    bool bind() override { return true; }
    bool unbind() override { return true; }
};

// Supplies a screen framebuffer with a known offset, so the pointer test can see the subtraction
// that an origin of zero would hide.
class OffsetDriver : public korin::video::CNullDriver
{
public:
    // The offset framebuffer is its screen framebuffer, entry 0 of its render-target stack.
    OffsetDriver() : CNullDriver(nullptr) { RenderTargets[0] = Screen; }

    // The initializer runs after the base class is complete and before the constructor body, so
    // the body above stores a framebuffer that already exists.
    boost::intrusive_ptr<OffsetFramebuffer> Screen{new OffsetFramebuffer(this, 10, 20)};
};

class OffsetDevice : public IDevice
{
public:
    explicit OffsetDevice(const SCreationParameters& parameters) : IDevice(parameters)
    {
        // Has to come before createGUIAndScene(), so that the driver is in place when the scene is
        // built.
        VideoDriver = new OffsetDriver();
        createGUIAndScene();
    }

    // Stubs for the platform's part of the interface. The pointer test uses just the shared event
    // code and run(), so they do nothing.
    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return false; }
    bool isWindowFocused() const override { return false; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

// The origin (10, 20) is subtracted, so (110, 220) becomes (100, 200). The caller's event is
// changed in place, and the receiver sees the same numbers.
TEST_F(Device, PointerPositionsAreMadeRelativeToTheScreenFramebuffer)
{
    SCreationParameters parameters;
    parameters.EventReceiver = &Receiver;
    IDevice* device = new OffsetDevice(parameters);

    SEvent event = pointerEvent(1, 110, 220);
    device->postMouseEventFromUser(event);
    EXPECT_EQ(event.PointerInput.X, 100);
    EXPECT_EQ(event.PointerInput.Y, 200);
    ASSERT_EQ(Receiver.Events.size(), 1u);
    EXPECT_EQ(Receiver.Events[0].PointerInput.X, 100);
    EXPECT_EQ(Receiver.Events[0].PointerInput.Y, 200);

    // Queued, the relative position is what is kept.
    SEvent queued = pointerEvent(2, 10, 20);
    // The subtraction takes place once: (10, 20) becomes (0, 0). If it were repeated at delivery,
    // the receiver would see (-10, -20).
    device->postMouseEventFromUser(queued, true);
    device->run();
    ASSERT_EQ(Receiver.Events.size(), 2u);
    EXPECT_EQ(Receiver.Events[1].PointerInput.X, 0);
    EXPECT_EQ(Receiver.Events[1].PointerInput.Y, 0);
    device->drop();
}

// The counterpart of the offset case: with the null driver's own framebuffer the coordinates come
// back unchanged.
TEST_F(Device, NullDriverLeavesPointerPositionsAlone)
{
    IDevice* device = create(&Receiver);
    ASSERT_NE(device, nullptr);
    SEvent event = pointerEvent(1, 110, 220);
    device->postMouseEventFromUser(event);
    EXPECT_EQ(event.PointerInput.X, 110);
    EXPECT_EQ(event.PointerInput.Y, 220);
    device->drop();
}

// The device's timer is a front for the static os::Timer, so a change made through one is visible
// through the other, and it outlasts the device.
TEST_F(Device, TimerIsTheEngineClock)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    korin::ITimer* timer = device->getTimer();
    EXPECT_EQ(timer->getReferenceCount(), 1);

    timer->setTime(5000);
    EXPECT_EQ(korin::os::Timer::getTime(), 5000u);
    // Stops are counted, not merely flagged: after two stops the first start leaves the timer
    // stopped, and only the second lets it run.
    timer->stop();
    timer->stop();
    timer->start();
    EXPECT_TRUE(timer->isStopped());
    EXPECT_TRUE(korin::os::Timer::isStopped());
    timer->start();
    EXPECT_FALSE(timer->isStopped());
    // A negative speed is held at 0, so the clock can stand still but not run backwards.
    timer->setSpeed(-2.0f);
    EXPECT_EQ(timer->getSpeed(), 0.0f);
    // Put back to normal because the speed is process-wide and the sleep test measures elapsed
    // time.
    timer->setSpeed(1.0f);
    device->drop();
}

TEST_F(Device, ReferenceRectangleGetsEvenNonZeroExtents)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    korin::gui::ICursorControl* cursor = device->getCursorControl();
    ASSERT_NE(cursor, nullptr);

    // The stored rectangle is read back through the relative position, which divides by its
    // extents without subtracting its origin.
    struct Case
    {
        korin::core::rect<int> given;
        korin::core::position2d<int> position;
        float relativeX, relativeY;
    };
    // In the fourth row the extents 101 and 51 grow to 102 and 52, and 51 / 102 = 0.5; subtracting
    // the origin would give about -0.48. In the last row -5 / -10 = 0.5 and 3 / -6 = -0.5.
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 1}, 1.0f, 1.0f},          // zero extents become 1
        {{0, 0, 101, 51}, {51, 26}, 0.5f, 0.5f},     // odd extents grow to 102 by 52
        {{0, 0, 100, 50}, {50, 25}, 0.5f, 0.5f},     // even extents stay
        {{100, 100, 201, 151}, {51, 26}, 0.5f, 0.5f}, // the origin is not subtracted
        {{10, 10, 0, 3}, {-5, 3}, 0.5f, -0.5f},      // inverted: -10 stays, -7 grows to -6
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.given.UpperLeftCorner.X << "," << c.given.UpperLeftCorner.Y << ","
                                        << c.given.LowerRightCorner.X << "," << c.given.LowerRightCorner.Y);
        // setReferenceRect() takes a pointer to a modifiable rectangle, so it gets a copy that can
        // be compared with the table afterwards.
        korin::core::rect<int> given = c.given;
        cursor->setReferenceRect(&given);
        EXPECT_EQ(given, c.given) << "the caller's rectangle is copied, not changed";
        cursor->setPosition(c.position);
        EXPECT_EQ(cursor->getPosition(), c.position);
        EXPECT_FLOAT_EQ(cursor->getRelativePosition().X, c.relativeX);
        EXPECT_FLOAT_EQ(cursor->getRelativePosition().Y, c.relativeY);
    }

    // No rectangle: relative to the 1024 by 600 window again.
    cursor->setReferenceRect(nullptr);
    // 256 / 1024 and 150 / 600 both give 0.25, so the divisor is the window again and not the last
    // rectangle of the table.
    cursor->setPosition(256, 150);
    EXPECT_FLOAT_EQ(cursor->getRelativePosition().X, 0.25f);
    EXPECT_FLOAT_EQ(cursor->getRelativePosition().Y, 0.25f);
    device->drop();
}

TEST_F(Device, CursorPositionInWindowFractionsIsTruncatedToPixels)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    korin::gui::ICursorControl* cursor = device->getCursorControl();
    EXPECT_EQ(cursor->getPosition(), (korin::core::position2d<int>(0, 0)));
    EXPECT_TRUE(cursor->isVisible());
    cursor->setVisible(false);
    EXPECT_FALSE(cursor->isVisible());

    // Float arguments select the overload that takes fractions of the window: 0.5 of 1024 by 600
    // is (512, 300). Integer arguments mean pixels.
    cursor->setPosition(0.5f, 0.5f);
    EXPECT_EQ(cursor->getPosition(), (korin::core::position2d<int>(512, 300)));
    // 0.0999 * 1024 is about 102.3 and -0.0999 * 600 about -59.9. The result -59 shows cutting
    // towards zero, as both rounding and flooring would give -60.
    cursor->setPosition(korin::core::position2d<float>(0.0999f, -0.0999f));
    EXPECT_EQ(cursor->getPosition(), (korin::core::position2d<int>(102, -59)));
    // Far outside the window the position stops at the ends of int.
    cursor->setPosition(1.0e10f, -1.0e10f);
    EXPECT_EQ(cursor->getPosition(), (korin::core::position2d<int>(INT_MAX, INT_MIN)));
    device->drop();
}

// The parameters are left at their defaults, which give a window without extent. The relative
// position must then be 0 instead of the result of a division by zero.
TEST_F(Device, ZeroSizedWindowGivesRelativePositionZero)
{
    SCreationParameters parameters;
    IDevice* device = korin::createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);
    korin::gui::ICursorControl* cursor = device->getCursorControl();
    cursor->setPosition(5, 7);
    EXPECT_EQ(cursor->getRelativePosition(), (korin::core::position2d<float>(0.0f, 0.0f)));
    // Half of a zero extent is 0, which also replaces the pixel position (5, 7) set before.
    cursor->setPosition(0.5f, 0.5f);
    EXPECT_EQ(cursor->getPosition(), (korin::core::position2d<int>(0, 0)));
    device->drop();
}

// Compares two clocks over the same sleep: real time must advance by at least the 60 ms, while
// virtual time stands still only if the pause was asked for.
TEST_F(Device, SleepWithPauseTimerKeepsTheVirtualTime)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    const unsigned SLEEP_MS = 60;

    // run() steps the timer, so it is called before the first readings and again after each sleep,
    // before the clocks are compared.
    device->run();
    const unsigned realBefore = korin::os::Timer::getRealTime();
    const unsigned before = korin::os::Timer::getTime();
    device->sleep(SLEEP_MS, true);
    device->run();
    EXPECT_GE(korin::os::Timer::getRealTime() - realBefore, SLEEP_MS);
    // An upper bound and not equality, because a little virtual time may pass outside the sleep
    // itself.
    EXPECT_LT(korin::os::Timer::getTime() - before, SLEEP_MS);
    EXPECT_FALSE(device->getTimer()->isStopped());

    const unsigned running = korin::os::Timer::getTime();
    device->sleep(SLEEP_MS, false);
    device->run();
    EXPECT_GE(korin::os::Timer::getTime() - running, SLEEP_MS);

    // With the timer stopped already, the sleep leaves it stopped.
    device->getTimer()->stop();
    device->sleep(1, true);
    EXPECT_TRUE(device->getTimer()->isStopped());
    // Balances the stop above, so that the shared clock is running again for later tests.
    device->getTimer()->start();
    device->yield();
    device->drop();
}

TEST_F(Device, WindowStateAnswersCloseRequestAndTheShellsWindow)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isWindowActive());
    EXPECT_FALSE(device->isWindowFocused());
    EXPECT_FALSE(device->isWindowMinimized());
    device->closeDevice();
    // The cast is unchecked. It relies on createDevice() producing a CAndroidDevice for the null
    // driver type.
    EXPECT_TRUE(static_cast<korin::CAndroidDevice*>(device)->isCloseRequested());
    // The shell decides when the program ends: the frame step goes on.
    EXPECT_TRUE(device->run());

    // The shell owns the window and the keys: the device makes neither, says nothing and
    // reports success.
    korin::CAndroidDevice* android = static_cast<korin::CAndroidDevice*>(device);
    // Remembered in order to show that createWindow() reports success without replacing the
    // driver.
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    Receiver.Lines.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(android->createWindow());
    android->createKeyMap();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(Receiver.Lines.empty());
    EXPECT_EQ(device->getVideoDriver(), driver);
    EXPECT_FALSE(device->isWindowActive());
    device->drop();
}

// The tablet's device over a driver that reports the OpenGL ES 2 driver's type.
class GLTypedDriver : public korin::video::CNullDriver
{
public:
    GLTypedDriver() : CNullDriver(nullptr) {}
    // Only the reported type differs. Code that picks its path by the type takes the OpenGL ES 2
    // one, although the object is still a null driver.
    korin::video::E_DRIVER_TYPE getDriverType() const override { return static_cast<korin::video::E_DRIVER_TYPE>(8); }
};

// Exchanges the driver after the normal start-up, so that the reinit test needs no GL context.
class GLTypedDevice : public korin::CAndroidDevice
{
public:
    explicit GLTypedDevice(const SCreationParameters& parameters) : CAndroidDevice(parameters)
    {
        // Gives up the device's reference to the driver that the base constructor made. The new
        // driver starts with one reference, which the device releases at its end as usual.
        VideoDriver->drop();
        VideoDriver = new GLTypedDriver();
    }
};

// Selected by its type, the rebuild is attempted and fails; the failure is printed and the device
// keeps the driver it had.
TEST_F(Device, ReinitOfAnOpenGLES2TypedDriverReportsThatNothingWasRebuilt)
{
    SCreationParameters parameters;
    IDevice* device = new GLTypedDevice(parameters);
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    testing::internal::CaptureStdout();
    device->reinitDriver();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reinit driver\nreinit opengles driver fail\n");
    EXPECT_EQ(device->getVideoDriver(), driver);
    device->drop();
}

// For the null type just the opening line is printed: no rebuild is attempted, so no failure is
// reported either.
TEST_F(Device, ReinitWithTheNullDriverKeepsTheDriver)
{
    IDevice* device = create(nullptr);
    ASSERT_NE(device, nullptr);
    korin::video::IVideoDriver* driver = device->getVideoDriver();
    testing::internal::CaptureStdout();
    device->reinitDriver();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reinit driver\n");
    EXPECT_EQ(device->getVideoDriver(), driver);
    EXPECT_EQ(driver->getDriverType(), EDT_NULL_DRIVER);
    device->drop();
}

} // namespace

namespace {

// The modes are added out of order to show the sorting: first by width, then by height (480 before
// 600), and by depth for equal sizes.
TEST(VideoModeList, ModesAreKeptOnceAndSortedBySizeThenDepth)
{
    korin::video::CVideoModeList list;
    EXPECT_EQ(list.getVideoModeCount(), 0);
    EXPECT_EQ(list.getDesktopDepth(), 0);

    list.addMode(dimension2d<int>(1024, 600), 32);
    list.addMode(dimension2d<int>(800, 480), 16);
    list.addMode(dimension2d<int>(1024, 600), 16);
    list.addMode(dimension2d<int>(800, 600), 16);
    // Fatal on purpose, as the loop below reads four entries.
    ASSERT_EQ(list.getVideoModeCount(), 4);
    const dimension2d<int> sizes[] = {{800, 480}, {800, 600}, {1024, 600}, {1024, 600}};
    const int depths[] = {16, 16, 16, 32};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(list.getVideoModeResolution(i), sizes[i]) << i;
        EXPECT_EQ(list.getVideoModeDepth(i), depths[i]) << i;
    }

    // An existing mode answers its index and is not added again.
    EXPECT_EQ(list.addMode(dimension2d<int>(1024, 600), 16), 2);
    EXPECT_EQ(list.getVideoModeCount(), 4);
    // Index 4 is one past the end and -1 lies before the start; both answer with zeros.
    EXPECT_EQ(list.getVideoModeResolution(4), dimension2d<int>(0, 0));
    EXPECT_EQ(list.getVideoModeDepth(-1), 0);

    // The desktop mode is stored apart from the list: 24 bits is accepted although no listed mode
    // has that depth.
    list.setDesktop(24, dimension2d<int>(1024, 600));
    EXPECT_EQ(list.getDesktopDepth(), 24);
    EXPECT_EQ(list.getDesktopResolution(), dimension2d<int>(1024, 600));
}

} // namespace
