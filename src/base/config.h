// The settings block behind "cfg.txt" and the reader of "update_cfg.txt".
//
// `gConfig` holds one typed value per key of "cfg.txt" (185 keys) plus a few
// values derived from them. It is filled from the defaults of the key table,
// then from "cfg.txt" at start-up (ReadConfig), then from the command line;
// the option screens change it while the program runs, and WriteConfig writes
// it back. Keys are named everywhere by their text, trailing blank included
// ("Min Frame Time "); kConfigKeys gives each key's form, range and default,
// in the order the file is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/debuglog.h"  // gVersionText, written into "cfg.txt"
#include "base/keyedtext.h"

constexpr const char kConfigFileName[] = "cfg.txt";
constexpr const char kUpdateConfigFileName[] = "update_cfg.txt";
constexpr int kConfigKeyCount = 185;

// The four pit-strategy keys share one word, a byte each.
struct PitStrategy {
  uint8_t fuelStart;  // "Fuel Start ", per cent, 1..100
  uint8_t fuelPit;    // "Fuel Pit ", per cent added at a stop, 0..100
  uint8_t tyreLimit;  // "Tyre Limit ", 0..90
  uint8_t strategy;   // "Strategy ", 0..1
};

// Colours are colour words (see keyedtext.h): red in the lowest byte.
struct ConfigBlock {
  char version[8];          // "Version " as read (the previous run's version)
  int32_t startWindowed;    // "Start Windowed "
  int32_t welcomeX30;       // "Welcome X30 "
  int32_t showFps;          // "Show FPS "
  int32_t skyRes;           // "Sky Res "
  int32_t hazeEffect;       // "Haze Effect "
  int32_t mirrorInternal;   // "Mirror Internal "
  int32_t clocksInternal;   // "Clocks Internal "
  int32_t clocksExternal;   // "Clocks External "
  int32_t controlType;      // "Control Type "
  int32_t steerKb;          // "Steer KB "
  int32_t nextShot;         // "Next Shot "
  float thrBrkRate;         // "Thr Brk Rate "
  float kbSteerRate;        // "KB Steer Rate "
  float kbReturnRate;       // "KB Return Rate "
  float kbFastMul;          // "KB Fast Mul "
  float kbSlowMul;          // "KB Slow Mul "
  float kbLimitMul;         // "KB Limit Mul "
  int32_t updatePath;       // "Update Path "
  int32_t replaySkins;      // "Replay Skins "
  int32_t ffStepNum;        // "FF Step Num "
  float ffStrength;         // "FF Strength "
  PitStrategy pit;          // "Fuel Start ", "Fuel Pit ", "Tyre Limit ", "Strategy "
  int32_t mpSpeedupOpt;     // "MP Speedup Opt "
  int32_t autoGetSkins;     // "Auto Get Skins "
  int32_t helmetSkins;      // "Helmet Skins " (-1 until read: then "Auto Get Skins ")
  int32_t instantLook;      // "Instant Look "
  int32_t steerLook;        // "Steer Look "
  float steerLookAmount;    // "Steer Look Amount "
  float steerLookReduce;    // "Steer Look Reduce "
  float tiltDpg;            // "Tilt DPG "
  float lspg;               // "LSPG " lateral head shift per g
  float fspg;               // "FSPG " forward head shift per g
  float vspg;               // "VSPG " vertical head shift per g
  float cameraDelay;        // "Camera Delay "
  float mpDrawDist;         // "MP Draw Dist "
  float dynamicLod;         // "Dynamic Lod "
  float rubberLay;          // "Rubber Lay "
  float rubberDark;         // "Rubber Dark "
  float mipBias;            // "Mip Bias "
  float sunIntensity;       // "Sun Intensity "
  float mainLod;            // "Main LOD "
  float mirrLod;            // "Mirr LOD "
  float dustLod;            // "Dust LOD "
  int32_t screenInfo[4];    // "Screen Info ": 16-bit flag, refresh, width, height
  int32_t trackEdSpeed;     // "TrackEd Speed "
  int32_t modelEdSpeed;     // "ModelEd Speed "
  int32_t editorOptions;    // "Editor Options "
  int32_t screenFlags;      // "Screen Flags "
  uint32_t sunColour;       // "Sun Colour "
  uint32_t skyHigh;         // "Sky High "
  uint32_t ground;          // "Ground "
  uint32_t background;      // "Background "
  uint32_t backTexture;     // "Back Texture "
  uint32_t kayDash;         // "KAY Dash "
  uint32_t kbeDash;         // "KBE Dash "
  uint32_t kcoDash;         // "KCO Dash "
  uint32_t kduDash;         // "KDU Dash "
  uint32_t splitText;       // "Split Text "
  uint32_t clockText;       // "Clock Text "
  uint32_t clockNeedle;     // "Clock Needle "
  float userFov;            // "User FOV ", degrees
  float wideFov;            // "Wide FOV ", degrees
  float editorFov;          // "Editor FOV ", degrees
  float editorSoft;         // "Editor Soft "
  float buttonLook;         // "Button Look "
  float fvLag;              // "FV Lag "
  float fvHeight;           // "FV Height "
  float fvAngle;            // "FV Angle "
  float fvDist;             // "FV Dist "
  int32_t fvDir;            // "FV Dir "
  char selectedCar[32];     // "Selected Car "
  char mapName[32];         // "Map Name "
  char plyName[24];         // "Ply Name " (the driver name)
  char setupName[16];       // "Setup Name "
  char coloursName[16];     // "Colours Name "
  int32_t masterPort;       // "Master Port "
  int32_t autoKick;         // "Auto Kick "
  int32_t addressName;      // "Address Name "
  char serverIp[16];        // "Server IP "
  char serverName[32];      // "Server Name "
  char serverPort[8];       // "Server Port "
  char serverPass[16];      // "Server Pass " (protected on disk)
  char gameName[32];        // "Game Name "
  char gameIp[16];          // "Game IP "
  char gamePort[8];         // "Game Port "
  char gamePass[16];        // "Game Pass " (protected on disk)
  char gameAdmin[16];       // "Game Admin " (protected on disk)
  char language[32];        // "Language ": empty is the built-in English
  char findUser[24];        // "Find User "
  char uploadBandwidth[8];  // "Upload Bandwidth "
  char musicPath[32];       // "Music Path "
  int32_t setupIndex;       // "Setup Index "
  int32_t coloursIndex;     // "Colours Index "
  int32_t lighting;         // "Lighting "
  int32_t flip;             // "Flip "
  int32_t config;           // "Config "
  float combinedNonLinear;  // "Combined Non Linear "
  float turnCompensation;   // "Turn Compensation "
  float mouseNonLinear;     // "Mouse Non Linear "
  float steerSmooth;        // "Steer Smooth "
  float speedSteerReductionWm;  // "Speed Steer Reduction WM "
  float halfReduceSpeedWm;      // "Half Reduce Speed m/s WM "
  float speedSteerReductionKb;  // "Speed Steer Reduction KB "
  float halfReduceSpeedKb;      // "Half Reduce Speed m/s KB "
  int32_t infoF9[4];        // "INFO_F9 ", fields as "Screen Info "
  int32_t infoF10[4];       // "INFO_F10 "
  int32_t infoF11[4];       // "INFO_F11 "
  int32_t infoF12[4];       // "INFO_F12 "
  int32_t disableAnimView;  // "Disable Anim View "
  int32_t driverPosView;    // "Driver Pos View "
  int32_t showNames;        // "Show Names "
  int32_t internalShow;     // "Internal Show "
  int32_t showMap;          // "Show Map "
  int32_t startLights;      // "Start Lights "
  int32_t raceStart;        // "Race Start "
  int32_t skillLevel;       // "Skill Level "
  int32_t blobSize;         // "Blob Size "
  int32_t windowedLink;     // "Windowed Link "
  int32_t lowResWheels;     // "Low Res Wheels "
  int32_t noTrees;          // "No Trees "
  int32_t noFlags;          // "No Flags "
  int32_t noRubber;         // "No Rubber "
  float music;              // "MUSIC " music volume
  float beeps;              // "BEEPS " interface sound volume
  float carV;               // "CAR_V " car sound volume
  float echoB;              // "ECHO_B "
  float skidB;              // "SKID_B "
  float windB;              // "WIND_B "
  float soundDelay;         // "Sound Delay "
  float messageSize;        // "Message Size "
  float carShine;           // "Car Shine "
  int32_t musicChannel;     // "Music Channel "
  int32_t enableDither;     // "Enable Dither "
  int32_t enableMipFilter;  // "Enable Mip Filter "
  int32_t localSkinsDds;    // "Local Skins DDS "
  int32_t shadowMode;       // "Shadow Mode "
  int32_t verticalSync;     // "Vertical Sync "
  int32_t lagPrevent;       // "Lag Prevent "
  int32_t minFrameTime;     // "Min Frame Time ", ms
  int32_t gameLimitFps;     // "Game Limit FPS "
  int32_t minSleep;         // "Min Sleep ", ms
  int32_t debounce;         // "Debounce "
  int32_t halfTexRes;       // "Half Tex Res "
  int32_t dedicatedHost;    // "Dedicated Host "
  int32_t aiUsePlySetup;    // "AI Use Ply Setup "
  int32_t aiUsePlyColours;  // "AI Use Ply Colours "
  int32_t musicSetup;       // "Music Setup "
  int32_t musicGame;        // "Music Game "
  int32_t musicReplay;      // "Music Replay "
  int32_t sprAutoSave;      // "SPR Auto Save "
  int32_t mprAutoSave;      // "MPR Auto Save "
  int32_t mprMessageBlock;  // "MPR Message Block "
  int32_t options;          // "Options "
  int32_t edCharSize;       // "Ed Char Size "
  int32_t maxConns;         // "Max Conns "
  int32_t modemType;        // "Modem Type "
  int32_t packsPerSec;      // "Packs Per Sec "
  int32_t carsInRace;       // "Cars In Race "
  int32_t carsPerGuest;     // "Cars Per Guest "
  int32_t carsPerHost;      // "Cars Per Host "
  int32_t adminSlots;       // "Admin Slots "
  int32_t mpRules;          // "MP Rules ": bit i = car i of the car table
  int32_t mpFlags;          // "MP Flags "
  int32_t mpFilter;         // "MP Filter "
  int32_t carsY;            // "Cars Y "
  int32_t carsN;            // "Cars N "
  int32_t connToMaster;     // "Conn To Master "
  int32_t kinecastMode;     // "Kinecast Mode " (3 while an outside program set it; written as 0)
  int32_t kinecastDelay;    // "Kinecast Delay "
  char kinecastIp[16];      // "Kinecast IP "
  char kinecastPort[8];     // "Kinecast Port "
  int32_t kinecastId;       // "Kinecast ID "
  int32_t dialcastMode;     // "Dialcast Mode " (3 as for Kinecast)
  int32_t dialcastDelay;    // "Dialcast Delay "
  char dialcastIp[16];      // "Dialcast IP "
  char dialcastPort[8];     // "Dialcast Port "
  int32_t dialcastId;       // "Dialcast ID "
  float screenCx;           // "SCREEN_CX "
  float screenCy;           // "SCREEN_CY "
  float screenXmul;         // "SCREEN_XMUL "
  float screenYmul;         // "SCREEN_YMUL "

  // Derived by ReadConfig.
  float lodScale;         // 1 / "Main LOD "
  float fovFactor;        // 2 tan("User FOV " / 2)
  float editorFovFactor;  // 2 tan("Editor FOV " / 2)
  int32_t shadowTextureSize;  // 32 when "Shadow Mode " is 1, else 64

  // The user's "MP Speedup Opt " kept by the remote-control receiver before
  // it first changes the setting; -1 while it has not. WriteConfig puts it
  // back and writes it.
  int32_t exolinkSavedSpeedup;
  // The user's "Start Windowed " while a run mode without graphics forces a
  // window (ForceStartWindowed); -1 otherwise. WriteConfig writes it.
  int32_t userStartWindowed;
};

extern ConfigBlock gConfig;

// The keys of "cfg.txt" in written order, pointing into gConfig.
extern const KeyedTextKey kConfigKeys[kConfigKeyCount];

// The defaults of "Selected Car " (the first car's name) and "Map Name "
// (the first site's name). The car and site tables lie above this layer:
// start-up fills these before the settings are read.
extern char gDefaultSelectedCar[32];
extern char gDefaultMapName[32];

// Every key its default, and the derived values for those defaults.
void SetConfigDefaults();

// Start-up: defaults, then "cfg.txt", then the derived values and the
// language choice. True when the file was read (a missing file leaves the
// defaults and is not an error).
bool ReadConfig(const std::string& programPath = kConfigFileName);
// The same with a file image in place of the file.
void ReadConfigText(const void* data, size_t size);

// Writes every key to "cfg.txt" (through a temporary file). False when the
// file could not be written; the caller reports it.
bool WriteConfig(const std::string& programPath = kConfigFileName);

// A run mode without graphics always starts windowed: "Start Windowed "
// becomes 1 for this run while the user's own value is the one written.
void ForceStartWindowed();

// Start fuel 50 %, pit fuel 30 %, tyre limit 30, strategy 1.
void ResetPitStrategyDefaults();

// The user's default language identifier: primary language in the low 10
// bits, sub-language in the next 6, from the locale (LC_ALL, LC_MESSAGES,
// LANG, the first that is set).
uint16_t UserDefaultLangId();
// The identifier of a locale name such as "pt_BR.UTF-8"; English for "C",
// "POSIX" or an unknown name.
uint16_t LangIdFromLocale(const char* locale);
// The language file name chosen for a language identifier, or null when no
// language of the table fits (English).
const char* LanguageForLangId(uint16_t langId);

// "update_cfg.txt": the update value sent with the host announcement (0..255).
extern int32_t gUpdateMode;

struct UpdateConfig {
  // gUpdateMode = 1, then the file's "Update "; back to 1 when its "Version "
  // is not the running version. True when the file was read.
  static bool Read(const std::string& programPath = kUpdateConfigFileName);
};
