// The Linux force-feedback backend against a stand-in for the kernel's evdev interface.
#include "fakes/FakeInputKernel.h"
#include "io/DeviceDirectory.h"
#include "io/DirectInputFFB.h"
#include "io/EvdevBackend.h"
#include "io/Guid.h"
#include "logging/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The mode a wheel selection asks for first.
constexpr uint32_t kExclusiveBackground = di::kCoopExclusive | di::kCoopBackground;
// The mode used when the exclusive one is refused.
constexpr uint32_t kSharedBackground = di::kCoopNonExclusive | di::kCoopBackground;

// A device with the fake's defaults, which the tests below rely on: readable, able to play a
// constant force, on USB with id 046d:c24f. An empty uniq means the device reports no unique id.
FakeInputDevice Wheel(const std::string& name, const std::string& uniq = "") {
    FakeInputDevice d;
    d.name = name;
    d.uniq = uniq;
    return d;
}

// Gives each test its own fake kernel, a backend on top of it and a log file. Tests change the
// hardware through the kernel and observe the result on the device object that Plug returns, while
// the backend is driven through its public calls.
class EvdevBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("rimtor_evdev_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The file is named after the running test, so Log() does not pick up lines from other
        // tests.
        Logger::Instance().Init(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log",
                                dir.string(), false);
        kernel = std::make_shared<FakeInputKernel>();
        backend = std::make_unique<EvdevBackend>(kernel);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the whole file anew on each call, so a search also finds lines from earlier in the
    // same test.
    std::string Log() {
        std::ifstream in(Logger::Instance().Path());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::vector<DeviceInfo> Enumerate() {
        std::vector<DeviceInfo> devices;
        EXPECT_EQ(backend->EnumDevices(&devices), di::kOk);
        return devices;
    }

    // Opens the only listed wheel and plays a constant force on it, the way a selection does.
    void OpenAndPlay(uint32_t coop = kExclusiveBackground) {
        // The order matters: the cooperative level has to be set before Acquire, since an acquired
        // device refuses to change it. A failing ASSERT leaves only this helper, not the test that
        // called it.
        auto devices = Enumerate();
        ASSERT_EQ(devices.size(), 1u);
        ASSERT_EQ(backend->CreateDevice(devices[0].guid, &device), di::kOk);
        ASSERT_EQ(device->SetDataFormat(), di::kOk);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, coop), di::kOk);
        ASSERT_EQ(device->Acquire(), di::kOk);
        ASSERT_EQ(device->CreateConstantForce(ConstantForceParams{}, &effect), di::kOk);
        ASSERT_EQ(effect->Start(1, 0), di::kOk);
    }

    // The reference points into the device's own table, so later updates in place can be seen
    // through it for as long as the effect exists.
    static const FakeInputDevice::Effect& OnlyEffect(const FakeInputDevice& dev) {
        EXPECT_EQ(dev.effects.size(), 1u);
        return dev.effects.begin()->second;
    }

    fs::path dir;
    std::shared_ptr<FakeInputKernel> kernel;
    std::unique_ptr<EvdevBackend> backend;
    // Members are destroyed in reverse order of declaration, so the effect goes before its device
    // and the device before the backend.
    std::unique_ptr<IFfbDevice> device;
    std::unique_ptr<IFfbEffect> effect;
};

TEST_F(EvdevBackendTest, ListsOnlyReachableConstantForceDevicesWithTheirNames) {
    FakeInputDevice keyboard = Wheel("Keyboard");
    keyboard.hasFF = false;
    FakeInputDevice rumblePad = Wheel("Rumble Pad");
    // Force feedback without a constant force: such a device must not be listed.
    rumblePad.ffBits = {FF_RUMBLE, FF_PERIODIC};
    FakeInputDevice locked = Wheel("Locked Wheel");
    locked.permitted = false;
    // Keyboards and mice refuse the open too: only a node that sysfs shows with force feedback counts.
    FakeInputDevice lockedKeyboard = Wheel("Locked Keyboard");
    lockedKeyboard.hasFF = false;
    lockedKeyboard.permitted = false;
    // 260 bytes: the kernel fills the buffer without a terminator, and byte 259 splits the "é".
    FakeInputDevice longNamed = Wheel(std::string(258, 'x') + "\xC3\xA9");

    // Plugged in out of order on purpose. Sorting the paths as plain text would also put event10
    // ahead of event2, so the check below needs the node numbers compared as numbers.
    kernel->Plug("/dev/input/event10", Wheel("Second Wheel", "B"));
    kernel->Plug("/dev/input/event2", Wheel("First Wheel", "A"));
    kernel->Plug("/dev/input/event0", keyboard);
    kernel->Plug("/dev/input/event3", rumblePad);
    kernel->Plug("/dev/input/event4", locked);
    kernel->Plug("/dev/input/event6", lockedKeyboard);

    auto devices = Enumerate();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "First Wheel") << "node order, event2 before event10";
    EXPECT_EQ(devices[1].name, "Second Wheel");
    EXPECT_EQ(Enumerate().size(), 2u);
    const std::string denied = "[DI] 1 force-feedback device(s) could not be opened (permission denied)";
    // The first and the last match being the same shows at most one occurrence. The later check
    // against npos shows there is one at all.
    EXPECT_EQ(Log().find(denied), Log().rfind(denied)) << "said once, not per scan";
    EXPECT_EQ(kernel->OpenFileCount(), 0) << "enumeration leaves no node open";
    EXPECT_NE(Log().find(denied), std::string::npos) << Log();
    // Only the locked wheel counts. The locked keyboard refuses the open as well but has no force
    // feedback.
    EXPECT_EQ(backend->DeniedDevices(), 1);

    // Long names are cut to 259 bytes; a cut never leaves half a UTF-8 character.
    kernel->Plug("/dev/input/event5", longNamed);
    devices = Enumerate();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_LE(devices[2].name.size(), kMaxDeviceNameBytes);
    // The name is 258 + 2 = 260 bytes. A cut at 259 would keep only the first byte of the last
    // character, so that byte goes too and 258 remain.
    EXPECT_EQ(devices[1].name, std::string(258, 'x')) << "event5 lists before event10";
    kernel->Unplug("/dev/input/event5");
    // A two-byte character well inside the limit has to survive: 200 + 2 + 3 = 205 bytes, so
    // nothing is cut.
    kernel->Plug("/dev/input/event5", Wheel(std::string(200, 'x') + "\xC3\xA9 GT"));
    EXPECT_EQ(Enumerate().at(1).name, std::string(200, 'x') + "\xC3\xA9 GT");
}

TEST_F(EvdevBackendTest, GuidsFollowTheWheelNotTheNode) {
    kernel->Plug("/dev/input/event5", Wheel("Wheel", "serial-1"));
    const Guid first = Enumerate().at(0).guid;
    // The vendor fills the upper half and the product the lower half: 0x046d and 0xc24f give
    // 0x046dc24f.
    EXPECT_EQ(first.Data1, 0x046dc24fu) << "vendor and product";
    EXPECT_EQ(first.Data2, BUS_USB);
    EXPECT_EQ(first, EvdevGuid(BUS_USB, 0x046d, 0xc24f, "serial-1", 0));
    EXPECT_NE(first, kVirtualWheelGuid);

    // A firmware update changes input_id.version: still the same wheel.
    kernel->Unplug("/dev/input/event5");
    FakeInputDevice updated = Wheel("Wheel", "serial-1");
    updated.id.version = 0x0200;
    kernel->Plug("/dev/input/event5", updated);
    EXPECT_EQ(Enumerate().at(0).guid, first);

    // A GUID remembered by an older Rimtor, which held the version, still selects the wheel.
    Guid olderForm = first;
    // Puts a version number into Data3, where the current form does not keep it. The GUID is then
    // no longer equal to the listed one, so the selection has to match it in a second way.
    olderForm.Data3 = 0x0111;
    ManualTickClock clock(100000);
    // The factory captures the shared kernel pointer by value, so this object gets a backend of
    // its own that still sees the same fake devices.
    DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
    ASSERT_TRUE(ffb.Init(nullptr));
    EXPECT_TRUE(ffb.SelectDeviceByGuidString(GuidToString(olderForm)));
    EXPECT_NE(Log().find("[Wheel] Remembered wheel found as Wheel (the remembered GUID is of the older form"),
              std::string::npos);
    // Lets go of the wheel before its node is pulled below.
    ffb.Shutdown();

    // Re-plugged under another node, after other devices appeared: the same GUID.
    kernel->Unplug("/dev/input/event5");
    // The other device takes a lower node number, so the wheel moves to index 1 and can only be
    // recognised by its GUID.
    kernel->Plug("/dev/input/event1", Wheel("Other", "serial-2"));
    kernel->Plug("/dev/input/event9", Wheel("Wheel", "serial-1"));
    auto devices = Enumerate();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].guid, first);
    EXPECT_NE(devices[0].guid, first) << "another unique id, another GUID";

    // Two identical wheels without unique ids are still told apart.
    kernel = std::make_shared<FakeInputKernel>();
    // The old backend still holds the previous kernel, so a new kernel needs a new backend.
    backend = std::make_unique<EvdevBackend>(kernel);
    kernel->Plug("/dev/input/event3", Wheel("Twin"));
    kernel->Plug("/dev/input/event4", Wheel("Twin"));
    devices = Enumerate();
    ASSERT_EQ(devices.size(), 2u);
    // Bus, vendor, product and the empty unique id are the same for both, so something beyond
    // these must separate them.
    EXPECT_NE(devices[0].guid, devices[1].guid);
    // The text form has to convert back without loss, because a remembered wheel is looked up by
    // that string.
    EXPECT_EQ(DirectInputFFB::StringToGuid(DirectInputFFB::GuidToString(devices[1].guid)), devices[1].guid);
}

TEST_F(EvdevBackendTest, PlaysOneConstantForceUpdatedInPlace) {
    FakeInputDevice pid = Wheel("Wheel");
    // The driver name decides how the spring is given back at the end of this test: full strength
    // for this one.
    pid.driver = "hid-generic";
    auto dev = kernel->Plug("/dev/input/event7", pid);
    OpenAndPlay();
    EXPECT_EQ(dev->gain, -1) << "the wheel's own gain (a strength limit set elsewhere) is left alone";
    EXPECT_EQ(dev->autocenter, 0) << "the device's own spring is off while held";
    EXPECT_EQ(dev->grabFd, -1) << "the grab is only probed: the game keeps reading the wheel";

    const FakeInputDevice::Effect& e = OnlyEffect(*dev);
    EXPECT_TRUE(e.playing);
    EXPECT_EQ(e.effect.type, FF_CONSTANT);
    EXPECT_EQ(e.effect.direction, 0x4000);
    EXPECT_EQ(e.effect.replay.length, 0) << "endless";
    EXPECT_EQ(e.effect.u.constant.level, 0);
    // Kept for the loop below: an update must reuse this id, because a new one would mean a second
    // effect on the wheel.
    const int id = e.effect.id;

    // Magnitudes run from -10000 to 10000 and are scaled by 32767 / 10000 with the fraction cut
    // off towards zero: 5000 gives 16383.5 and becomes 16383, and -1 gives -3.28 and becomes -3.
    // The lowest level is therefore -32767 and not -32768.
    struct Case {
        int32_t magnitude;
        int16_t level;
    } cases[] = {{5000, 16383}, {10000, 32767}, {-10000, -32767}, {-1, -3}, {1234, 4043}, {0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(effect->SetMagnitude(c.magnitude), di::kOk) << c.magnitude;
        EXPECT_EQ(dev->effects.size(), 1u) << "updated under its id, not added";
        EXPECT_EQ(OnlyEffect(*dev).effect.id, id);
        EXPECT_EQ(OnlyEffect(*dev).effect.u.constant.level, c.level) << c.magnitude;
    }

    // Releasing stops and erases the effect, gives the spring back as the PID driver starts it
    // (full) and closes the node.
    effect->Stop();
    effect->Unload();
    effect.reset();
    EXPECT_TRUE(dev->effects.empty());
    device->Unacquire();
    EXPECT_EQ(dev->autocenter, 0xFFFF);
    // Unacquire has already restored the spring. The node itself is closed once the device object
    // is gone.
    device.reset();
    EXPECT_EQ(kernel->OpenFileCount(), 0);
}

TEST_F(EvdevBackendTest, AWheelGrabbedByAnotherProgramIsSharedInstead) {
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel"));
    // Returns the descriptor that now holds the grab, so the test can check later that it still
    // does.
    const int other = kernel->GrabByOther("/dev/input/event7");
    auto devices = Enumerate();
    ASSERT_EQ(backend->CreateDevice(devices.at(0).guid, &device), di::kOk);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, kExclusiveBackground), di::kAccessDenied) << "EBUSY";
    // Shared mode needs no grab, so the same device object accepts it right after the refusal.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, kSharedBackground), di::kOk);
    EXPECT_EQ(device->Acquire(), di::kOk);
    EXPECT_EQ(dev->grabFd, other) << "the other program's grab is left alone";

    // Through the whole selection: the exclusive attempt falls back to shared mode.
    device.reset();
    // A divider for whoever reads the file. Log() still returns the lines above it as well.
    Logger::Instance().LogFile("-- selection --");
    ManualTickClock clock(100000);
    DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
    ASSERT_TRUE(ffb.Init(nullptr));
    ASSERT_TRUE(ffb.SelectDevice(ffb.EnumerateDevices().at(0)));
    EXPECT_TRUE(ffb.IsActive());
    EXPECT_FALSE(ffb.IsExclusive());
    const std::string log = Log();
    EXPECT_NE(log.find("[DI] Exclusive mode failed (Error: 0x80070005). Retrying in Non-Exclusive mode..."),
              std::string::npos);
    EXPECT_NE(log.find("[DI] Device Acquired in NON-EXCLUSIVE mode."), std::string::npos);
    // The effect is on the wheel, but while the other program holds its grab the kernel drops the
    // events others write (here: the start), so the wheel stays silent until that program lets go.
    EXPECT_EQ(dev->effects.size(), 1u);
    EXPECT_GT(dev->droppedWrites, 0);
}

TEST_F(EvdevBackendTest, HoldPolicyKeepsTheGrabOnlyWhileAcquired) {
    // Replaces the fixture's backend, whose default policy only probes the grab, before any device
    // is opened.
    backend = std::make_unique<EvdevBackend>(kernel, EvdevGrabPolicy::Hold);
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel"));
    ASSERT_EQ(backend->CreateDevice(Enumerate().at(0).guid, &device), di::kOk);
    // Setting the level alone must not leave a grab behind. It is taken in Acquire and released in
    // Unacquire.
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, kExclusiveBackground), di::kOk);
    EXPECT_EQ(dev->grabFd, -1) << "not yet acquired";
    ASSERT_EQ(device->Acquire(), di::kOk);
    EXPECT_GE(dev->grabFd, 0);
    const int ours = dev->grabFd;
    kernel->GrabByOther("/dev/input/event7");
    EXPECT_EQ(dev->grabFd, ours) << "while held, another program's grab is refused";
    device->Unacquire();
    EXPECT_EQ(dev->grabFd, -1);
    // A second round shows that the grab can be taken again after a release.
    EXPECT_EQ(device->Acquire(), di::kOk);
    EXPECT_GE(dev->grabFd, 0);
}

TEST_F(EvdevBackendTest, UnpluggedWheelIsFoundAgainByItsGuidUnderANewNode) {
    // The unique id goes into the GUID, which is how the same wheel can be found later under
    // another node number.
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel", "serial-1"));
    OpenAndPlay();
    ASSERT_EQ(effect->SetMagnitude(2000), di::kOk);

    kernel->Unplug("/dev/input/event7");
    EXPECT_EQ(effect->SetMagnitude(3000), di::kInputLost) << "ENODEV";
    // Counted after the first failure. From then on the loss is remembered, so the next update
    // returns at once, though its magnitude of 3500 is still kept for the return of the wheel.
    const int ioctls = kernel->IoctlCount();
    EXPECT_EQ(effect->SetMagnitude(3500), di::kInputLost);
    EXPECT_EQ(kernel->IoctlCount(), ioctls) << "a lost wheel costs the force loop no kernel calls";
    EXPECT_EQ(kernel->OpenFileCount(), 0) << "the dead node is closed";
    // A different code from the one the updates return: the search by GUID ran and found no such
    // wheel.
    EXPECT_EQ(device->Acquire(), di::kUnplugged) << "still away";

    auto back = kernel->Plug("/dev/input/event12", Wheel("Wheel", "serial-1"));
    // Acquire does the whole repair: it finds the new node, opens it, turns the spring off,
    // uploads the effect with its last magnitude and starts it. The caller's effect object stays
    // valid throughout.
    EXPECT_EQ(device->Acquire(), di::kOk);
    const FakeInputDevice::Effect& e = OnlyEffect(*back);
    EXPECT_TRUE(e.playing) << "the effect plays again on the new node";
    EXPECT_EQ(e.effect.u.constant.level, EvdevLevel(3500)) << "with the last magnitude asked for";
    EXPECT_EQ(back->autocenter, 0);
    ASSERT_EQ(effect->SetMagnitude(-4000), di::kOk);
    EXPECT_EQ(OnlyEffect(*back).effect.u.constant.level, EvdevLevel(-4000));
    EXPECT_TRUE(dev->effects.empty());
}

// The same replug seen from the force loop, where recovery is started by a failing update and
// limited to one attempt in two seconds. The manual clock lets the test step to either side of
// that limit.
TEST_F(EvdevBackendTest, ForceLoopRecoversARepluggedWheel) {
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel", "serial-1"));
    ManualTickClock clock(100000);
    DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
    ASSERT_TRUE(ffb.Init(nullptr));
    ASSERT_TRUE(ffb.SelectDevice(ffb.EnumerateDevices().at(0)));
    // A force of 1.0 corresponds to a magnitude of 10000, so 0.1 becomes 1000.
    ASSERT_TRUE(ffb.UpdateForce(0.1));
    EXPECT_EQ(OnlyEffect(*dev).effect.u.constant.level, EvdevLevel(1000));

    kernel->Unplug("/dev/input/event7");
    clock.Advance(10);                  // past the pacing period
    EXPECT_TRUE(ffb.UpdateForce(0.2));  // fails, reported; the recovery finds nothing yet
    // The recovery runs apart from the update call, so the test waits for it before looking at the
    // device or the log.
    ffb.WaitForRecovery();
    EXPECT_NE(Log().find("Error: Access to the input device has been lost. It must be reacquired. (0x8007001E)"),
              std::string::npos);
    auto back = kernel->Plug("/dev/input/event3", Wheel("Wheel", "serial-1"));
    // One second after the failed attempt, the wheel is back but the next attempt is not due yet.
    clock.Advance(1000);
    EXPECT_TRUE(ffb.UpdateForce(0.3));
    ffb.WaitForRecovery();
    EXPECT_TRUE(back->effects.empty()) << "no recovery attempt within 2 s";
    // 1000 + 1001 ms puts the clock just past the two seconds, so this update may start the next
    // attempt.
    clock.Advance(1001);
    EXPECT_TRUE(ffb.UpdateForce(0.4));
    ffb.WaitForRecovery();
    ASSERT_EQ(back->effects.size(), 1u);
    EXPECT_TRUE(OnlyEffect(*back).playing);
    // The restarted effect carries the force of the latest update, 0.4, and not the one that was
    // playing when the wheel went away.
    EXPECT_EQ(OnlyEffect(*back).effect.u.constant.level, EvdevLevel(4000));
    EXPECT_NE(Log().find("[DI RECOVERY] Device re-acquired successfully. FFB motor restarted."), std::string::npos);
    EXPECT_TRUE(ffb.IsExclusive());
    ffb.Shutdown();
    EXPECT_EQ(kernel->OpenFileCount(), 0);
}

// First checks the translation table by itself, then injects errors into single kernel calls to
// see that the device calls hand the translated codes on.
TEST_F(EvdevBackendTest, KernelRefusalsBecomeDirectInputCodes) {
    struct Case {
        int err;
        DiResult code;
    } cases[] = {
        {EACCES, di::kAccessDenied},   {EPERM, di::kAccessDenied}, {EBUSY, di::kAccessDenied},
        {ENODEV, di::kInputLost},      {ENXIO, di::kInputLost},    {ENOSPC, di::kDeviceFull},
        {EINVAL, di::kInvalidParam},   {ENOMEM, di::kOutOfMemory}, {ENOENT, di::kNotFound},
        {ENOTTY, di::kNotImplemented}, {EIO, di::kFail},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrnoToDiResult(c.err), c.code) << c.err;

    // The same codes come out of the device calls.
    kernel->Plug("/dev/input/event7", Wheel("Wheel"));
    const Guid guid = Enumerate().at(0).guid;
    kernel->InjectError(FakeInputKernel::Call::Open, EACCES);
    EXPECT_EQ(backend->CreateDevice(guid, &device), di::kDeviceNotRegistered) << "an unreadable node lists nothing";
    // Clears the injected open error, so the calls below reach a working node again.
    kernel->InjectError(FakeInputKernel::Call::Open, 0, 0);
    // No device has this GUID. The caller gets the same code as for a node that could not be read.
    EXPECT_EQ(backend->CreateDevice(Guid{1, 2, 3, {}}, &device), di::kDeviceNotRegistered);
    ASSERT_EQ(backend->CreateDevice(guid, &device), di::kOk);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, kExclusiveBackground), di::kOk);
    ASSERT_EQ(device->Acquire(), di::kOk);
    // The level is fixed while the device is acquired; it would have to be released first.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, kSharedBackground), di::kAcquired);
    kernel->InjectError(FakeInputKernel::Call::Upload, ENOSPC);
    // A refused upload must leave no half-made effect behind. The pointer stays null, and the same
    // call succeeds once the error has been used up.
    EXPECT_EQ(device->CreateConstantForce(ConstantForceParams{}, &effect), di::kDeviceFull);
    EXPECT_EQ(effect, nullptr);
    ASSERT_EQ(device->CreateConstantForce(ConstantForceParams{}, &effect), di::kOk);
    // Starting an effect is a write to the node and not an upload, so this error only shows in
    // Start.
    kernel->InjectError(FakeInputKernel::Call::Write, EACCES);
    EXPECT_EQ(effect->Start(1, 0), di::kAccessDenied);
}

TEST_F(EvdevBackendTest, NotAcquiredWheelRefusesUpdatesUntilAcquired) {
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel"));
    ASSERT_EQ(backend->CreateDevice(Enumerate().at(0).guid, &device), di::kOk);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, kExclusiveBackground), di::kOk);
    // Creating the effect before Acquire succeeds but uploads nothing; it exists on our side only.
    ASSERT_EQ(device->CreateConstantForce(ConstantForceParams{}, &effect), di::kOk);
    EXPECT_EQ(effect->Start(1, 0), di::kNotAcquired);
    // Refused, yet the magnitude is remembered: the 700 shows up on the wheel after Acquire and
    // Start.
    EXPECT_EQ(effect->SetMagnitude(700), di::kNotAcquired);
    EXPECT_TRUE(dev->effects.empty());
    EXPECT_EQ(dev->autocenter, -1) << "the wheel is untouched before it is acquired";
    // Must be set before Acquire, which is where the gain gets written. Without it the gain stays
    // untouched.
    device->AllowGainWrite(true);  // the user's opt-in
    ASSERT_EQ(device->Acquire(), di::kOk);
    EXPECT_EQ(dev->gain, 0xFFFF);
    ASSERT_EQ(effect->Start(1, 0), di::kOk);
    EXPECT_EQ(OnlyEffect(*dev).effect.u.constant.level, EvdevLevel(700));
    EXPECT_TRUE(OnlyEffect(*dev).playing);
}

}  // namespace

namespace {

// Checks the text listing against the GUIDs of a normal enumeration. The driver behind a node
// decides the update rate shown, here 500 or 250 per second.
TEST_F(EvdevBackendTest, ListWheelsNamesEachNodeItsDriverAndWhatCouldNotBeOpened) {
    FakeInputDevice pid = Wheel("Moza R9", "m1");
    pid.id.vendor = 0x346e;
    pid.id.product = 0x0002;
    pid.driver = "hid-generic";
    kernel->Plug("/dev/input/event3", pid);
    FakeInputDevice g29 = Wheel("G29", "g1");
    g29.driver = "logitech";
    g29.module = "hid_logitech";
    kernel->Plug("/dev/input/event4", g29);
    FakeInputDevice locked = Wheel("Locked Wheel");
    locked.permitted = false;
    kernel->Plug("/dev/input/event8", locked);
    // Unreadable like the locked wheel but without force feedback, so the count of refused nodes
    // must stay at one.
    FakeInputDevice mouse = Wheel("Mouse");
    mouse.hasFF = false;
    mouse.permitted = false;
    kernel->Plug("/dev/input/event9", mouse);

    const std::string text = backend->ListText();
    const auto devices = Enumerate();
    ASSERT_EQ(devices.size(), 2u);
    for (const std::string& part :
         {GuidToString(devices[0].guid) + "  Moza R9  346e:0002  /dev/input/event3",
          std::string("driver hid-generic (PID), updates at 500/s"),
          GuidToString(devices[1].guid) + "  G29  046d:c24f  /dev/input/event4",
          std::string("driver logitech (module hid_logitech) (Logitech lg4ff), updates at 250/s"),
          std::string("1 force-feedback node(s) could not be opened: Permission denied (install the udev rule"),
          std::string("2 wheel(s) listed.")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    EXPECT_EQ(text.find("2 force-feedback node(s)"), std::string::npos) << "the mouse is not counted";
    EXPECT_EQ(kernel->OpenFileCount(), 0);
}

// The node stays open here and only the effect is lost, so recovery has to upload it again and not
// search for the wheel.
TEST_F(EvdevBackendTest, AnEffectTheDriverNoLongerKnowsIsUploadedAgain) {
    auto dev = kernel->Plug("/dev/input/event7", Wheel("Wheel"));
    ManualTickClock clock(100000);
    DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
    ASSERT_TRUE(ffb.Init(nullptr));
    ASSERT_TRUE(ffb.SelectDevice(ffb.EnumerateDevices().at(0)));
    ASSERT_TRUE(ffb.UpdateForce(0.1));

    // Two resets in a row: the second must be repaired like the first, although its log line is
    // not repeated.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dev->effects.clear();  // a driver reset: our effect id is gone, updates answer EINVAL
        // 2.5 s is beyond the two-second spacing of recovery attempts, so each round is allowed
        // its own.
        clock.Advance(2500);
        EXPECT_TRUE(ffb.UpdateForce(round ? 0.5 : 0.2));
        ffb.WaitForRecovery();
        ASSERT_EQ(dev->effects.size(), 1u) << "uploaded again under a new id";
        EXPECT_TRUE(OnlyEffect(*dev).playing);
        EXPECT_EQ(OnlyEffect(*dev).effect.u.constant.level, EvdevLevel(round ? 5000 : 2000));
        clock.Advance(10);
        EXPECT_TRUE(ffb.UpdateForce(0.3));
        // An ordinary update after the repair must succeed and leave no failure recorded.
        EXPECT_EQ(ffb.LastUpdateFailure(), di::kOk);
    }
    const std::string line = "[DI RECOVERY] The driver refused the effect";
    EXPECT_NE(Log().find(line), std::string::npos);
    EXPECT_EQ(Log().find(line), Log().rfind(line)) << "logged once";
}

}  // namespace
