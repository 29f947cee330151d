// The keys of "cfg.txt": text, form, range or mask or field size, default, in
// the order WriteConfig writes them.
#include <cstring>

#include "base/config.h"

namespace {

// Short name for the settings block, so that a row of the table can point straight at its field.
// The reference is constexpr and gConfig has static storage, so the field addresses taken through
// it are constant expressions, which the constinit on kConfigKeys depends on. The rows refer to
// the live block and not to a copy: defaults and parsed values land directly in gConfig, and a
// save picks up whatever the fields hold at that moment. That is why WriteConfig can swap "Start
// Windowed " just before the write and put the running value back straight after it.
constexpr ConfigBlock& c = gConfig;

// The saved car, track, setup and colour names are taken only once the
// welcome screen of this version has been shown ("Welcome X30 " is written
// before them), so the first start of a new version keeps their defaults.
bool WelcomeShown() { return gConfig.welcomeX30 == 0; }

// Supplies the text saved for "Version ": the running version and not gConfig.version, which keeps
// what the last read found. The two must stay apart, because FinishRead compares the stored text
// with gVersionText to notice a change of version. If the field itself were saved, a file from
// "0.5V" would still say "0.5V" after every save, so each later start would set "Windowed Link "
// back to 1 and, for a user with a Slovenian locale, clear the chosen language again. Saving does
// not touch the field, so the previous version stays readable during the run.
void WriteVersion(std::string& out) { out = gVersionText; }

// Saves the built-in English, held as an empty name, as the word "English", which FinishRead turns
// back into an empty name. The word is needed because an empty language after a read means that no
// choice was made and the locale decides: a user with a German locale who picked English would be
// given "Deutsch" at the next start if the empty name were saved as it is. Other names are saved
// unchanged. The strnlen limit stops the copy at 32 bytes, so a name that fills the field without
// a terminator is not read past its end.
void WriteLanguage(std::string& out) {
  out = gConfig.language[0] ? std::string(gConfig.language, strnlen(gConfig.language, sizeof gConfig.language))
                            : std::string("English");
}

}  // namespace

// The "Selected Car " row refers to this array and not to a copy of its text: the table is
// constant-initialised, when the contents of a writable array cannot be read yet. So the name may
// be filled in at run time and still serve as the default, but it has to be there before
// SetConfigDefaults runs, which ReadConfig and ReadConfigText do as their first step. A name
// stored later has no effect on gConfig until the defaults are applied again. The size equals that
// of the selectedCar field, so a name that fits here with its terminator fits there too.
char gDefaultSelectedCar[32] = "";
// Works for "Map Name " as the array above does for the car, and must be filled just as early. It
// matters even when the file holds a track name: that row is accepted only while WelcomeShown is
// true, and "Welcome X30 " starts from its default 1. A file that has no such line, or has it as
// 1, therefore leaves this default in mapName, while a file with "Welcome X30 " at 0 ahead of the
// name brings back the saved track. The size matches the mapName field, as with the car.
char gDefaultMapName[32] = "";

// Row order is file order, and "Welcome X30 " must stay ahead of the rows guarded by WelcomeShown,
// which test its value while the file is being read. Adding or removing a row means changing
// kConfigKeyCount too: one row too many does not compile, but one too few leaves a zeroed row at
// the end. A default may lie outside its range on purpose: "Helmet Skins " has -1 with range 0..2,
// so FinishRead can tell that it was not given. For masked keys the default must lie within the
// mask: "MP Rules " has 1048575 = 0xFFFFF, every permitted bit set.
constinit const KeyedTextKey kConfigKeys[kConfigKeyCount] = {
    WithWriteValue(TextKey("Version ", c.version, ""), WriteVersion),  // 0
    IntKey("Start Windowed ", &c.startWindowed, 0, 1, 0),
    IntKey("Welcome X30 ", &c.welcomeX30, 0, 1, 1),
    IntKey("Show FPS ", &c.showFps, 0, 2, 1),
    IntKey("Sky Res ", &c.skyRes, 0, 2, 2),
    IntKey("Haze Effect ", &c.hazeEffect, 0, 1, 1),
    IntKey("Mirror Internal ", &c.mirrorInternal, 0, 3, 1),
    IntKey("Clocks Internal ", &c.clocksInternal, 0, 3, 1),
    IntKey("Clocks External ", &c.clocksExternal, 0, 1, 0),
    IntKey("Control Type ", &c.controlType, 0, 1, 0),
    IntKey("Steer KB ", &c.steerKb, 0, 2, 0),  // 10
    IntKey("Next Shot ", &c.nextShot, 1, 99999999, 1),
    FloatKey("Thr Brk Rate ", &c.thrBrkRate, 2.0f, 10.0f, 6.0f, 2),
    FloatKey("KB Steer Rate ", &c.kbSteerRate, 0.0f, 1.0f, 0.4f, 2),
    FloatKey("KB Return Rate ", &c.kbReturnRate, 0.0f, 1.0f, 0.2f, 2),
    FloatKey("KB Fast Mul ", &c.kbFastMul, 1.0f, 3.0f, 2.0f, 2),
    FloatKey("KB Slow Mul ", &c.kbSlowMul, 0.0f, 1.0f, 0.5f, 2),
    FloatKey("KB Limit Mul ", &c.kbLimitMul, 0.4f, 1.2f, 0.8f, 2),
    IntKey("Update Path ", &c.updatePath, 0, 2, 2),
    IntKey("Replay Skins ", &c.replaySkins, 0, 2, 1),
    IntKey("FF Step Num ", &c.ffStepNum, 64, 256, 256),  // 20
    FloatKey("FF Strength ", &c.ffStrength, 0.0f, 200.0f, 50.0f, 2),
    ByteKey("Fuel Start ", &c.pit.fuelStart, 1, 100, 50),
    ByteKey("Fuel Pit ", &c.pit.fuelPit, 0, 100, 30),
    ByteKey("Tyre Limit ", &c.pit.tyreLimit, 0, 90, 30),
    ByteKey("Strategy ", &c.pit.strategy, 0, 1, 1),
    IntKey("MP Speedup Opt ", &c.mpSpeedupOpt, 0, 1, 1),
    IntKey("Auto Get Skins ", &c.autoGetSkins, 0, 2, 1),
    IntKey("Helmet Skins ", &c.helmetSkins, 0, 2, -1),
    IntKey("Instant Look ", &c.instantLook, 0, 1, 0),
    IntKey("Steer Look ", &c.steerLook, 0, 3, 0),  // 30
    FloatKey("Steer Look Amount ", &c.steerLookAmount, 0.0f, 2.0f, 1.0f, 2),
    FloatKey("Steer Look Reduce ", &c.steerLookReduce, 0.0f, 1.0f, 0.0f, 2),
    FloatKey("Tilt DPG ", &c.tiltDpg, 0.0f, 3.0f, 1.5f, 2),
    FloatKey("LSPG ", &c.lspg, 0.0f, 0.1f, 0.0f, 3),
    FloatKey("FSPG ", &c.fspg, 0.0f, 0.1f, 0.0f, 3),
    FloatKey("VSPG ", &c.vspg, 0.0f, 0.1f, 0.0f, 3),
    FloatKey("Camera Delay ", &c.cameraDelay, 0.5f, 1.5f, 1.0f, 2),
    FloatKey("MP Draw Dist ", &c.mpDrawDist, 80.0f, 240.0f, 160.0f, 2),
    FloatKey("Dynamic Lod ", &c.dynamicLod, 0.0f, 1.0f, 0.5f, 2),
    FloatKey("Rubber Lay ", &c.rubberLay, 0.0f, 1.0f, 0.6f, 2),  // 40
    FloatKey("Rubber Dark ", &c.rubberDark, 0.0f, 1.0f, 0.8f, 2),
    FloatKey("Mip Bias ", &c.mipBias, -4.0f, 0.0f, -2.0f, 2),
    FloatKey("Sun Intensity ", &c.sunIntensity, 0.0f, 4.0f, 1.0f, 2),
    FloatKey("Main LOD ", &c.mainLod, 0.2f, 1.0f, 0.8f, 2),
    FloatKey("Mirr LOD ", &c.mirrLod, 0.1f, 0.3f, 0.2f, 2),
    FloatKey("Dust LOD ", &c.dustLod, 0.2f, 1.0f, 1.0f, 2),
    FourIntsKey("Screen Info ", c.screenInfo, 0, 0, 0, 0),
    PlainIntKey("TrackEd Speed ", &c.trackEdSpeed, 65536),
    PlainIntKey("ModelEd Speed ", &c.modelEdSpeed, 65536),
    MaskedKey("Editor Options ", &c.editorOptions, 0x819F, 1),  // 50
    MaskedKey("Screen Flags ", &c.screenFlags, 0x7F7FE, 119298),
    ColourKey("Sun Colour ", &c.sunColour, 255, 255, 255),
    ColourKey("Sky High ", &c.skyHigh, 150, 160, 200),
    ColourKey("Ground ", &c.ground, 100, 100, 100),
    ColourKey("Background ", &c.background, 30, 30, 30),
    ColourKey("Back Texture ", &c.backTexture, 100, 100, 100),
    ColourKey("KAY Dash ", &c.kayDash, 64, 96, 128),
    ColourKey("KBE Dash ", &c.kbeDash, 48, 48, 255),
    ColourKey("KCO Dash ", &c.kcoDash, 200, 32, 32),
    ColourKey("KDU Dash ", &c.kduDash, 96, 128, 96),  // 60
    ColourKey("Split Text ", &c.splitText, 200, 200, 200),
    ColourKey("Clock Text ", &c.clockText, 200, 200, 200),
    ColourKey("Clock Needle ", &c.clockNeedle, 200, 32, 32),
    FloatKey("User FOV ", &c.userFov, 30.0f, 160.0f, 90.0f, 0),
    FloatKey("Wide FOV ", &c.wideFov, 30.0f, 160.0f, 120.0f, 0),
    FloatKey("Editor FOV ", &c.editorFov, 10.0f, 120.0f, 60.0f, 0),
    FloatKey("Editor Soft ", &c.editorSoft, 0.1f, 2.5f, 0.3f, 2),
    FloatKey("Button Look ", &c.buttonLook, 30.0f, 90.0f, 45.0f, 0),
    FloatKey("FV Lag ", &c.fvLag, 0.1f, 0.5f, 0.3f, 2),
    FloatKey("FV Height ", &c.fvHeight, 0.0f, 1.0f, 0.3f, 2),  // 70
    FloatKey("FV Angle ", &c.fvAngle, 0.0f, 0.7853982f, 0.2094395f, 2),
    FloatKey("FV Dist ", &c.fvDist, 1.0f, 10.0f, 5.0f, 2),
    IntKey("FV Dir ", &c.fvDir, 0, 1, 0),
    // The defaults of "Selected Car " and "Map Name " are the first car of the
    // car table and the first site of the site table, which the layers above
    // put into gDefaultSelectedCar and gDefaultMapName.
    WithAcceptRead(TextKey("Selected Car ", c.selectedCar, gDefaultSelectedCar), WelcomeShown),
    WithAcceptRead(TextKey("Map Name ", c.mapName, gDefaultMapName), WelcomeShown),
    FileNameKey("Ply Name ", c.plyName, ""),
    WithAcceptRead(FileNameKey("Setup Name ", c.setupName, ""), WelcomeShown),
    WithAcceptRead(FileNameKey("Colours Name ", c.coloursName, ""), WelcomeShown),
    IntKey("Master Port ", &c.masterPort, 1, 65535, 29339),
    IntKey("Auto Kick ", &c.autoKick, 0, 3, 3),  // 80
    IntKey("Address Name ", &c.addressName, 0, 1, 1),
    TextKey("Server IP ", c.serverIp, "0.0.0.0"),
    TextKey("Server Name ", c.serverName, ""),
    TextKey("Server Port ", c.serverPort, "63392"),
    SecretKey("Server Pass ", c.serverPass),
    TextKey("Game Name ", c.gameName, ""),
    TextKey("Game IP ", c.gameIp, "auto"),
    TextKey("Game Port ", c.gamePort, "63392"),
    SecretKey("Game Pass ", c.gamePass),
    SecretKey("Game Admin ", c.gameAdmin),  // 90
    WithWriteValue(TextKey("Language ", c.language, ""), WriteLanguage),
    TextKey("Find User ", c.findUser, ""),
    TextKey("Upload Bandwidth ", c.uploadBandwidth, "128"),
    TextKey("Music Path ", c.musicPath, ""),
    IntKey("Setup Index ", &c.setupIndex, -1, 31, 0),
    IntKey("Colours Index ", &c.coloursIndex, -1, 31, 0),
    IntKey("Lighting ", &c.lighting, 0, 3, 0),
    IntKey("Flip ", &c.flip, 0, 1, 0),
    IntKey("Config ", &c.config, 1, 8, 1),
    FloatKey("Combined Non Linear ", &c.combinedNonLinear, 0.0f, 1.0f, 0.0f, 2),  // 100
    FloatKey("Turn Compensation ", &c.turnCompensation, 0.0f, 1.0f, 1.0f, 2),
    FloatKey("Mouse Non Linear ", &c.mouseNonLinear, 0.0f, 1.0f, 0.8f, 2),
    FloatKey("Steer Smooth ", &c.steerSmooth, 0.0f, 0.95f, 0.0f, 2),
    FloatKey("Speed Steer Reduction WM ", &c.speedSteerReductionWm, 0.0f, 1.0f, 0.0f, 2),
    FloatKey("Half Reduce Speed m/s WM ", &c.halfReduceSpeedWm, 10.0f, 200.0f, 50.0f, 2),
    FloatKey("Speed Steer Reduction KB ", &c.speedSteerReductionKb, 0.0f, 1.0f, 1.0f, 2),
    FloatKey("Half Reduce Speed m/s KB ", &c.halfReduceSpeedKb, 10.0f, 200.0f, 50.0f, 2),
    FourIntsKey("INFO_F9 ", c.infoF9, 1, 0, 640, 480),
    FourIntsKey("INFO_F10 ", c.infoF10, 1, 0, 800, 600),
    FourIntsKey("INFO_F11 ", c.infoF11, 1, 0, 1024, 768),  // 110
    FourIntsKey("INFO_F12 ", c.infoF12, 1, 0, 1280, 960),
    IntKey("Disable Anim View ", &c.disableAnimView, 0, 1, 1),
    IntKey("Driver Pos View ", &c.driverPosView, 0, 1, 0),
    IntKey("Show Names ", &c.showNames, 0, 2, 0),
    IntKey("Internal Show ", &c.internalShow, 0, 2, 1),
    IntKey("Show Map ", &c.showMap, 0, 2, 2),
    IntKey("Start Lights ", &c.startLights, 0, 2, 2),
    IntKey("Race Start ", &c.raceStart, 0, 3, 1),
    IntKey("Skill Level ", &c.skillLevel, 0, 4, 4),
    IntKey("Blob Size ", &c.blobSize, 2, 5, 3),  // 120
    IntKey("Windowed Link ", &c.windowedLink, 0, 1, 1),
    IntKey("Low Res Wheels ", &c.lowResWheels, 0, 2, 1),
    IntKey("No Trees ", &c.noTrees, 0, 2, 1),
    IntKey("No Flags ", &c.noFlags, 0, 2, 1),
    IntKey("No Rubber ", &c.noRubber, 0, 2, 1),
    FloatKey("MUSIC ", &c.music, 0.0f, 20.0f, 10.0f, 2),
    FloatKey("BEEPS ", &c.beeps, 0.0f, 20.0f, 10.0f, 2),
    FloatKey("CAR_V ", &c.carV, 0.0f, 20.0f, 15.0f, 2),
    FloatKey("ECHO_B ", &c.echoB, 0.0f, 1.0f, 0.5f, 2),
    FloatKey("SKID_B ", &c.skidB, 0.0f, 1.0f, 0.5f, 2),  // 130
    FloatKey("WIND_B ", &c.windB, 0.0f, 1.0f, 0.5f, 2),
    FloatKey("Sound Delay ", &c.soundDelay, 0.05f, 0.2f, 0.1f, 2),
    FloatKey("Message Size ", &c.messageSize, 0.03f, 0.05f, 0.04f, 3),
    FloatKey("Car Shine ", &c.carShine, 0.0f, 1.0f, 1.0f, 2),
    PlainIntKey("Music Channel ", &c.musicChannel, 3),
    IntKey("Enable Dither ", &c.enableDither, 0, 1, 1),
    IntKey("Enable Mip Filter ", &c.enableMipFilter, 0, 1, 0),
    IntKey("Local Skins DDS ", &c.localSkinsDds, 0, 1, 1),
    IntKey("Shadow Mode ", &c.shadowMode, 0, 2, 2),
    IntKey("Vertical Sync ", &c.verticalSync, 0, 1, 0),  // 140
    IntKey("Lag Prevent ", &c.lagPrevent, 0, 1, 1),
    IntKey("Min Frame Time ", &c.minFrameTime, 10, 100, 10),
    IntKey("Game Limit FPS ", &c.gameLimitFps, 0, 1, 1),
    IntKey("Min Sleep ", &c.minSleep, 1, 20, 1),
    IntKey("Debounce ", &c.debounce, 20, 200, 40),
    IntKey("Half Tex Res ", &c.halfTexRes, 0, 1, 0),
    IntKey("Dedicated Host ", &c.dedicatedHost, 0, 1, 0),
    IntKey("AI Use Ply Setup ", &c.aiUsePlySetup, 0, 1, 0),
    IntKey("AI Use Ply Colours ", &c.aiUsePlyColours, 0, 1, 0),
    IntKey("Music Setup ", &c.musicSetup, 0, 1, 1),  // 150
    IntKey("Music Game ", &c.musicGame, 0, 1, 0),
    IntKey("Music Replay ", &c.musicReplay, 0, 1, 0),
    IntKey("SPR Auto Save ", &c.sprAutoSave, 0, 2, 1),
    IntKey("MPR Auto Save ", &c.mprAutoSave, 0, 2, 1),
    IntKey("MPR Message Block ", &c.mprMessageBlock, 0, 2, 0),
    IntKey("Options ", &c.options, 1, 10, 1),
    IntKey("Ed Char Size ", &c.edCharSize, 0, 3, 1),
    IntKey("Max Conns ", &c.maxConns, 2, 48, 4),
    IntKey("Modem Type ", &c.modemType, 0, 3, 0),
    IntKey("Packs Per Sec ", &c.packsPerSec, 3, 12, 4),  // 160
    IntKey("Cars In Race ", &c.carsInRace, 1, 48, 4),
    IntKey("Cars Per Guest ", &c.carsPerGuest, 0, 3, 1),
    IntKey("Cars Per Host ", &c.carsPerHost, 0, 3, 1),
    IntKey("Admin Slots ", &c.adminSlots, 0, 8, 0),
    MaskedKey("MP Rules ", &c.mpRules, 0xFFFFF, 1048575),
    MaskedKey("MP Flags ", &c.mpFlags, 0x3FF, 35),
    MaskedKey("MP Filter ", &c.mpFilter, 0xDC, 212),
    PlainIntKey("Cars Y ", &c.carsY, 0),
    PlainIntKey("Cars N ", &c.carsN, 0),
    IntKey("Conn To Master ", &c.connToMaster, 0, 2, 1),  // 170
    IntKey("Kinecast Mode ", &c.kinecastMode, 0, 2, 0),
    IntKey("Kinecast Delay ", &c.kinecastDelay, 1, 100, 1),
    TextKey("Kinecast IP ", c.kinecastIp, "0.0.0.0"),
    TextKey("Kinecast Port ", c.kinecastPort, "0"),
    IntKey("Kinecast ID ", &c.kinecastId, 0, 65535, 0),
    IntKey("Dialcast Mode ", &c.dialcastMode, 0, 2, 0),
    IntKey("Dialcast Delay ", &c.dialcastDelay, 1, 100, 1),
    TextKey("Dialcast IP ", c.dialcastIp, "0.0.0.0"),
    TextKey("Dialcast Port ", c.dialcastPort, "0"),
    IntKey("Dialcast ID ", &c.dialcastId, 0, 65535, 0),  // 180
    FloatKey("SCREEN_CX ", &c.screenCx, -0.5f, 0.5f, 0.0f, 2),
    FloatKey("SCREEN_CY ", &c.screenCy, -0.5f, 0.5f, 0.0f, 2),
    FloatKey("SCREEN_XMUL ", &c.screenXmul, 0.5f, 1.0f, 1.0f, 2),
    FloatKey("SCREEN_YMUL ", &c.screenYmul, 0.5f, 1.0f, 1.0f, 2),
};
