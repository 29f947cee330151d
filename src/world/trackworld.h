// The loaded track world: its site, configuration, placed objects and the
// loader's position. There is at most one; `gTrackWorld` points to it while it
// is current (null when no track is loaded).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/worldsurface.h"
#include "scene/humans.h"
#include "world/collisionshape.h"
#include "world/layoutdata.h"
#include "world/objectgrid.h"
#include "world/trackpath.h"
#include "world/worldobject.h"

inline constexpr int32_t kWorldFileVersion = 251;
inline constexpr int32_t kMaxEnvironments = 4;
inline constexpr int32_t kMaxCameraPoints = 256;
inline constexpr int32_t kMaxCameraTriangles = 256;

// An environment (time of day and weather with their lighting) as the world
// file holds it: 68 bytes, 96 when the record asks for the site's values.
struct EnvironmentRecord {
  uint8_t useSiteValues = 0, timeOfDay = 0, weather = 0, spare = 0;
  char skyName[16] = {};
  uint8_t colourA[4] = {}, colourB[4] = {}, colour[4] = {};
  float intensityB = 0, intensityA = 0;
  float sunHeading = 0, sunElevation = 0, sunThird = 0, fourth = 0;
  uint32_t word = 0;

  bool Read(DataFile& file);
  void Write(DataFile& file) const;
};

// A triangle of the camera regions: three camera point indices, the camera
// object's number and the floor height in metres.
struct CameraZoneTriangle {
  uint32_t a = 0, b = 0, c = 0, camera = 0;
  float floorHeight = 0;
};
inline constexpr int32_t kOldestWorldFileVersion = 249;

// One configuration of the track: its own name text (used when the site
// table does not know the site), its path and the light schemes' block size.
struct TrackConfig {
  char header[17] = {};  // 16 bytes on file, and a terminator
  TrackPath path;
  int32_t blockWidth = 24, blockHeight = 6;
};

// A model the world's objects share: a mesh node (kind 0) or a collision
// shape (kind 1), with its scale, body values and placement bytes.
struct SharedModelRecord {
  uint8_t kind = 0;
  uint8_t bytes[3] = {};
  float scale = 1, body[3] = {}, density = 0;
  uint8_t flags[4] = {};  // [1] movable, [2] layouts may place it, [3] zone mesh
  std::unique_ptr<QmeObject> model;
  // Kind 1's body (read by the placed meshes and their bodies).
  std::unique_ptr<CollisionShape> shape;
  // The 28 bytes of fields, then the body of the kind (none for another
  // kind); false with `error` set when the body is refused.
  bool Read(DataFile& file, int32_t version, std::string* error);
  void Write(DataFile& file) const;
  // The model's name for messages: the node's or the shape's.
  const char* Name() const;

  // World drawing: the record's own render mesh, built once on first use
  // (read by the moved bodies' drawing).
  RenderMesh* BuildMesh();
  // The render mesh drawn turned by `rotation` (the mesh carries the scale)
  // with its origin at the world point `position` (16.16).
  void DrawAt(const FixedMat3& rotation, const FixedVec3& position);
  std::unique_ptr<RenderMesh> renderMesh;
};

// A start-light lamp group: its off and on colours (RGBA words, red in the
// low byte) and up to four lamp materials.
struct StartLightGroup {
  uint32_t offColour = 0, onColour = 0;
  QmeMaterial* materials[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct StartRace;
struct PathFollower;
class SpeedLimitZone;
class StartGridObject;
class MeshObject;

// The loader's time budget per call in milliseconds.
extern int32_t gLoadBudgetMs;
// Set while the objects stage creates objects.
extern int32_t gReadingWorldObjects;

class TrackWorld {
 public:
  TrackWorld();
  ~TrackWorld();
  TrackWorld(const TrackWorld&) = delete;
  TrackWorld& operator=(const TrackWorld&) = delete;

  // Opens the site's world file and makes this world current at loader
  // stage 1; false (with the message shown) for an unknown site, a missing
  // file or a file older than the oldest version read.
  bool Open(const char* siteName, const char* siteCode, int32_t buildMeshes, int32_t environmentTextures,
            int32_t configuration, int32_t reversed, int32_t environment);
  // Runs the next loader stage; true once the loader is idle (finished, or
  // failed and cleaned up). Stage 5 (the objects) stops at the time budget
  // and goes on in the next call.
  bool LoadStep();
  bool IsLoading() const { return loaderStage >= 1 && loaderStage <= 16; }
  void SetProgressText(const char* text);
  void FreeContents();
  // Reads `count` object records from the world file (the objects stage);
  // false with `error` set when a record or the count is refused.
  bool ReadObjects(DataFile& file, int32_t count, std::string* error);
  // Reads the environment count and records; the records that ask for the
  // site's values take the time of day and weather of the site row whose
  // code is the world's (the last such row). Clamps the current environment.
  bool ReadEnvironments(DataFile& file, std::string* error);
  // Reads the camera points and triangles after the objects; every point
  // index must name a point and every camera number a track camera object.
  bool ReadCameraZones(DataFile& file, std::string* error);
  // Chooses another configuration (clamped to 1..count) and direction;
  // nothing at all happens when both are unchanged.
  void SelectConfig(int32_t configuration, int32_t reverse);
  // Reverses the current configuration's path and toggles the reversed flag
  // (only for a reversible path; without a configuration the flag becomes 0).
  void ReversePath();
  // The current path and the three pointers derived from it; an open race
  // path makes the race one lap long.
  void SelectPaths();
  // The race path runs mostly off the drivable surfaces (below 0.7 of its
  // nodes on them); false without a race path.
  bool IsRallycross() const;
  // The configuration's name from the site table, else its own header text,
  // else "unknown".
  const char* ConfigName() const;
  const char* OwnConfigName() const;
  // Checks what the objects name of each other and of the world: models,
  // surfaces, the strips of curved surfaces and their points, the sources of
  // joined strips. False with `error` set at the first bad reference.
  bool CheckObjectReferences(std::string* error) const;
  // The active configuration bit: 1 << configuration, + 16 when reversed.
  uint32_t ActiveConfigBit() const;
  // "%s%d%c": site code, configuration, 'R' when reversed.
  void TrackCode(char* out, size_t size) const;

  char siteName[32] = {};
  int32_t loaderStage = 0;
  int32_t stageItem = 0;
  int32_t fileVersion = 0;
  int32_t buildMeshes = 0;
  int32_t environmentTextures = 0;
  DataFile worldFile;
  char progressText[64] = {};
  char siteCode[4] = {};
  uint8_t loadFailed = 0;
  float gravity = -9.81f;
  int32_t currentConfig = 1;
  int32_t reversed = 0;
  int32_t currentEnvironment = 0;
  std::vector<std::unique_ptr<WorldObject>> objects;
  uint8_t flagsRepaired = 0;
  std::string errorLine;  // the last load failure's error line
  float biasTable[17] = {};
  uint32_t worldFlags = 0;
  WorldSurfaceSet surfaces;
  float skyRadii[2] = {};
  std::vector<SharedModelRecord> sharedModels;
  uint32_t objectTarget = 0;  // the objects the file holds
  uint8_t lampOnColours[4][4] = {};
  float crowdFill = 0.5f;
  std::vector<TrackConfig> configs;
  TrackPath* currentPath = nullptr;
  TrackPath* pathWithNodes = nullptr;
  TrackPath* aiPath = nullptr;
  TrackPath* racePath = nullptr;
  std::vector<EnvironmentRecord> environments;
  std::vector<std::array<int32_t, 2>> cameraPoints;  // 16.16
  std::vector<CameraZoneTriangle> cameraTriangles;

  // --- The loader's later stages, the light and path files, the start
  // objects' bounds and the grid extent (read by the object grid, the
  // session's start places and the screens that wait for a track).
  // Stage 1's reading of the paths: from the light file when the world asks
  // for one. False with `error` set when it is missing or refused.
  bool ReadConfigurations(DataFile& file, int32_t count, int32_t lightFileFlag, std::string* error);
  // Reads the second node list of a configuration's path from its path
  // file ("data\pth\<code><n>.pth", versions 250 and 251) when the file
  // exists; false with `error` set when the file is there but refused.
  bool ReadPathFile(int32_t configuration, TrackPath& path, std::string* error);
  // Per environment, per solid object in object order: one lighting record.
  bool ReadObjectLighting(DataFile& file, std::string* error);
  // Lamp groups and the surface records' colours.
  void InitialiseColours();
  // Every object's Prepare, or (all false) only the objects that are not
  // solid.
  void PrepareObjects(bool all);
  // The bounds of the driving surfaces, the world centre and half-size, and
  // the object grid's extent and cell size.
  void SetUpStartObjects();
  // Loader stages 8 to 11 and the object grid again after a configuration
  // change.
  void RefreshConfigObjects();
  DataFile lightFile;
  int32_t worldCentre[3] = {0, 0, 0};  // 16.16, z 0
  int32_t worldHalfSize = 0;           // 16.16

  // grid and surfaces: the object grid, the driving surfaces' links, bump
  // map and checkpoints, and the object list's edits (read by the loader,
  // the bodies' world of world/worldphysics.h, the path and the layouts).
  // Points every curve at its edge strips, the surface records and the bump
  // map, and every joined strip at its sources.
  void LinkCurveObjects();
  void MakeBumpMap();
  // The highest checkpoint number of the curves whose checkpoint mask has
  // bit (configuration) set, forwards also when reversed.
  void CountCheckpoints();
  void BuildObjectGrid();
  // The bodies of the movable placed objects of the configuration (only when
  // the program draws) and the movable lists.
  void BuildMovableGrid();
  void ResetObjectGrid();
  void RebuildMovableGrid();
  bool GetGridCells(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int32_t x, int32_t y, int32_t r) const {
    return grid.GetCells(x0, x1, y0, y1, x, y, r);
  }
  void GridAddObject(MeshObject* object);
  void GridRemoveObject(MeshObject* object);
  // Removes object `index`; the last object takes its index (renamed in the
  // path lists). 1.
  int32_t RemoveObject(int32_t index, bool resetFollowers);
  void AddObjectToPathLists(int32_t index, bool resetFollowers);
  void RemoveObjectFromPathLists(int32_t index, bool resetFollowers);
  void RenumberObject(int32_t a, int32_t b);
  // Removes the layout objects (the last ones of the list), empties the
  // circle table and resets the derived course; the layout state and name
  // stay.
  void ClearLayout();
  // Asks every object of the cell of s whose box strictly holds s in x and y
  // to intersect the segment from s - v to s; true when a crossing was kept.
  bool CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit);
  // The height (16.16) of the highest crossing below the point: mode 0 from 2
  // m above to 2 m below z, mode 1 from 60 m down to -20 m; 0 when nothing is
  // hit or no game session runs.
  int32_t ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode);
  ObjectGrid grid;
  WorldBumpMap bumps;
  uint32_t bumpSeed = 30168, bumpCount = 32, bumpRadius = 48;
  int32_t checkpointCount = 0;
  int32_t layoutObjectCount = 0;  // the last objects of the list

  // --- World drawing: the vertex buffers, the mesh stage (loader stage 17)
  // and the per-view draw (read by the world provider's track draw, the
  // loader and the graphics resets).
  // Draws the configuration's objects (with a viewer's flag array only those
  // whose byte has bit `lateralSlot`), then the buffers and the alpha pass;
  // nothing while any loader stage runs.
  void Draw(const uint8_t* viewerFlags, int32_t lateralSlot, int32_t shadowCount, int32_t firstNode,
            int32_t lastNode, const void* knowledge);
  void DrawBuffersAndAlpha(int32_t shadowCount, int32_t firstNode, int32_t lastNode, const void* knowledge);
  // One buffer "World%d" of up to 512 objects of the level being built.
  void BuildVertexBuffers();
  // The objects of the next buffer and their material list.
  void GatherBufferObjects(std::vector<ModelObject*>& taken, Material** materials, int32_t* counts,
                           int32_t* length);
  void StartBufferPass();
  void ReleaseVertexBuffers();
  // Stage 17's sub-stages within the call's budget (started at `startMs`).
  void LoadMeshesStep(uint32_t startMs);
  // Stage 17 from sub-stage 1: the meshes built again.
  void StartRebuild(int32_t environmentTextureFlag);
  // Stage 17 from sub-stage 5 (textures preloaded), only when idle.
  void StartPreload();
  // After a device loss: every solid object's own render object.
  void ReleaseObjectMeshes();
  // The per-object instances (world/instances.cpp), only with a loaded
  // figure system: the crowds filled with the crowd fill fraction, the
  // track-side figures posed, and the three marshals (1 standing, 2 and 3
  // pointing) posed from the first track-side figure.
  void CreateObjectInstances(HumanSystem& humans);
  void ReleaseObjectInstances();
  // Marshal 1..3's animation among the figure's: the first of class bit 0,
  // replaced by each later one of bit 0, 8 or 9 (the last wins); -1 none.
  static int32_t MarshalAnimation(const HumanSystem& humans, const FigureEntry& figure, int32_t marshal);
  // The marshal of a restricted layout circle (flag bits 0..1, 1..3) at the
  // circle's placement; the level drawn, -1 none.
  int32_t DrawMarshal(const LayoutCirclePlacement& placement, const LayoutObjectRecord& record, HumanSystem& humans);
  void DrawMarshals();
  PoseTrack marshals[3];
  // The rubber along the AI path between the nodes first..last (both 0:
  // all): quads between the nodes' sample points, as dark as their colour
  // words' top bytes.
  void DrawRubberMarks(int32_t first, int32_t last);
  // Draws every movable object that is moved and has a body.
  void DrawMovableObjects();
  int32_t NonLayoutCount() const;
  std::vector<Model*> worldModels;  // "World%d", at most kMaxWorldBuffers
  int32_t buildLevel = 0, meshSubStage = 0, builderCursor = 0, builderPass = 0, builderFinished = 0;
  std::vector<std::string> textureNames;  // the preload's list, at most 256
  // The view's own follower for the per-view draw: the visibility array
  // (0 path camera, 1 outside, 2 inside views) at path node `node`, and the
  // lateral slot of the view position there; null without a path, a node
  // or visibility lists (a path whose base list is empty restricts nothing).
  const uint8_t* ViewerCells(int32_t array, int32_t node, int32_t* slot);
  std::unique_ptr<PathFollower> viewFollower;
  uint32_t viewFollowerKey[3] = {0, 0, 0};  // reversed flag, object count, layout count
  uint32_t drawnLampRevision = 0;
  // --- The path's checkpoints and information file, the world step with
  // wind and start lights, start places and zones, and environments (read
  // by the session, the race code, the cars, the cameras, the drawing and
  // the track screens).
  // The checkpoint nodes, distances, drivable fraction, centre and radius
  // of the current path.
  void FindCheckpointNodes();
  // "data\knw\<track code>.trs".
  void PathInfoFileName(char* out, size_t size) const;
  // The AI path's rubber samples from / to the path information file.
  void LoadPathInfo();
  bool SavePathInfo();
  // The follower reset: saves when a lap changed the samples, then clears
  // the flag.
  void SavePathInfoIfChanged();
  uint8_t pathInfoChanged = 0;
  // One 10 ms step of wind, start lights and world clock.
  void Step();
  // A new start: with a race the lamps count in, without one the green lamp
  // is lit at once.
  void ResetStartSequence(const StartRace* race);
  void SetWind(float speed, float direction);
  void RandomStartDelay(const StartRace* race);
  void GreenLight(const StartRace* race);
  void SetLampGroup(int32_t group, bool on);
  void LampsOff();
  void ForgetLampMaterials();
  void RefreshLampObjects();
  uint32_t worldClock = 0;
  int32_t startLightState = 4;
  uint32_t nextLampTime = 0;
  uint32_t extraDelay = 0;
  StartLightGroup lampGroups[4] = {{0, 0xFF1E1EFFu, {}}, {0, 0xFF1E1EFFu, {}}, {0, 0xFF1E1EFFu, {}}, {0, 0xFF1EFF1Eu, {}}};
  // Raised whenever the lamp colours change: the drawing makes the lamp
  // objects' render objects again.
  uint32_t lampRevision = 0;
  // The group's on colour: the world file's when its fourth byte has bit 0.
  uint32_t LampOnColour(int32_t group) const;
  void RegisterStartLight(MeshObject* object);
  int32_t startLightModel = -1;  // -2 disabled
  int32_t startLightCount = 0;
  MeshObject* startLights[16] = {};
  float windBaseDirection = 0, windDirection = 0, windDirectionRate = 0;
  float windBaseSpeed = 0, windBaseSpeedRoot = 0, windSpeed = 0, windSpeedRate = 0;
  float wind[3] = {0, 0, 0};
  // Start places, pit boxes and zones.
  void ResetStartObjects();
  // Nothing of the start objects keeps pointing at an object that goes.
  void ForgetStartObject(const WorldObject* object);
  void RegisterStartObject(MeshObject* object);
  void RegisterZone(SpeedLimitZone* zone);
  // Start orientation, zone centre and reach, zone meshes.
  void FinishStartObjects();
  int32_t StartPositionCount() const;
  void GetStartPosition(int32_t out[3], float* heading, int32_t n, bool ignoreLayoutStart, int32_t second[3]);
  // `follower` and `located` are the participant's (both null: none).
  void GetPitPosition(int32_t out[3], float* heading, int32_t n, PathFollower* follower, int32_t* located);
  uint8_t SpeedLimit() const;
  SpeedLimitZone* FindSpeedLimitZone(int32_t x, int32_t y) const;
  SpeedLimitZone* FindPathZone(int32_t x, int32_t y) const;
  int32_t FindCameraZone(const int32_t point[3]) const;
  // Aims the view from track camera `index` at the target; false when the
  // index is no track camera or the view is left as it was.
  bool AimTrackCamera(const int32_t target[3], int32_t index, float* zoom, int32_t* flag, int32_t position[3],
                      int32_t direction[3], int32_t* viewDistance) const;
  StartGridObject* startGrid = nullptr;
  MeshObject* startPlaces[32] = {};
  int32_t startPlaceCount = 0;
  MeshObject* pitBoxes[32] = {};
  int32_t pitBoxCount = 0;
  MeshObject* zoneMeshes[32] = {};
  int32_t zoneMeshCount = 0;
  float startOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SpeedLimitZone* speedZones[8] = {};
  int32_t speedZoneCount = 0;
  int32_t zoneCentre[2] = {0, 0};
  float zoneReachSq = 0;
  SpeedLimitZone* pathZones[16] = {};
  int32_t pathZoneCount = 0;
  // Environments.
  void SetEnvironment(int32_t n);
  void ApplyEnvironment(bool createTexture);
  // "%s %s" of weather and time of day (the other way round when nouns come
  // first); 32 zero bytes and 0 for an index outside the records.
  int32_t FormatEnvironmentName(char* out, size_t size, int32_t n) const;
  // What the current environment's time of day and weather give the view.
  // The sun casts shadows from sunrise to sunset unless the sky is
  // overcast.
  bool HasShadowLights() const;
  // How far the view reaches (metres): 2500 m in clear weather, 1500 m
  // cloudy, 800 m overcast, half that at night, never short of the sky dome.
  float ViewDistance() const;
  // The haze of clouds and overcast (0 in clear weather, 1 with fog): the
  // ambient light's colour (0xFFRRGGBB), from a third (cloudy) or a tenth
  // (overcast) of the view distance to its end.
  int32_t EnvironmentFog(uint32_t* colour, float* start, float* end) const;
  // The current environment's sky picture as two materials (the plain one
  // the sky dome draws with, and the second form, brightened as the world's
  // surfaces are, for the "s_sky" surfaces), loaded uncompressed and in 32
  // bits when "Sky Res " is 2 (none when the picture does not load); a
  // ".raw" sky picture gives colour A its mean colour (the fourth byte
  // kept). Then the "_E" picture as the environment material and
  // LoadReflectionTexture. Only with graphics; the materials are cleared
  // first in any case.
  void LoadSkyTextures();
  // The "_E" picture again as the reflection material (none when it does not
  // exist), and the helmet materials take the new environment map.
  void LoadReflectionTexture();
  // "<sky>_E" of the current environment; true when its picture exists
  // ("data\pic\<name>.raw", or with texture compression on
  // "data\dds\<name>.dds"), else "Can't open :" with the name (nothing for
  // an empty sky name).
  bool EnvironmentPictureName(char* out, size_t size) const;
  // After a device reset: the sky texture made again from its file when the
  // two sky materials share it.
  void ReloadSkyTexture();
  // After the graphics were released: the sky textures and every surface
  // record's material again.
  void ReloadLighting();
  // The light scheme of the current environment on the path with nodes.
  const PathLightScheme* CurrentLightScheme() const;
  // The current environment's record (the index clamped); null without one.
  const EnvironmentRecord* CurrentEnvironmentRecord() const;
  // The cars' reflection texture (gEnvironmentTexture) from the scheme,
  // else the plain one; false when the scheme is larger than the texture
  // limit or its pixels do not fill it (the plain one is made).
  bool CreateEnvironmentTexture();
  // Surface texture and sky picture names from the file that are not plain
  // file names (a separator, "..", a drive) are cleared, each with one error
  // line naming the world file, so that nothing opens them: such a surface
  // is untextured, such an environment has no sky and the plain reflection.
  void ClearUnsafePictureNames();
  Material* skyMaterial = nullptr;
  Material* skySecondMaterial = nullptr;
  Material* environmentMaterial = nullptr;  // the "_E" picture ("s_env")
  Material* reflectionMaterial = nullptr;   // the "_E" picture again

  // Surface textures: what the material choice of a surface record is lent
  // (the sky's second form, the environment material, the bias table; the
  // same for the loader's stage 15, the mesh stage and the reload after a
  // device change), and the material of record `index` chosen, loading its
  // texture (stage 15, one record at a time; nothing without a device).
  WorldSurfaceContext SurfaceContext() const;
  void LoadSurfaceTexture(size_t index);
};

inline constexpr int32_t kMaxWorldBuffers = 128;
inline constexpr int32_t kBufferObjects = 512;
inline constexpr int32_t kBufferMaterials = 32;
inline constexpr int32_t kBufferVertices = 4096;
inline constexpr int32_t kMaxTextureNames = 256;

// Merges the parts of an object's built mesh (those with vertices, in part
// order) into a buffer's material list of at most 32 materials and 4096
// vertices a material. Parts flagged 1 or 2 move their entry to the front.
// False, with list, counts and length as they were, when the object does not
// fit.
bool MergeMaterialCounts(const LitMeshObject& mesh, Material** materials, int32_t* counts, int32_t* length);
// Set while the world's objects are drawn: no trees ("No Trees " 2), no
// pole banners ("No Flags " 2, or no wind in the race).
extern int32_t gTreesOff;
extern int32_t gClothObjectsOff;
// The material a buffer part takes: the mesh part's, or for a part without
// one a plain pre-lit untextured material.
Material* WorldBufferMaterial(Material* material);
// Adds a name to the preload list: empty names and names already there
// (any letter case) are skipped; a 257th shows "Too many textures".
void AddTextureName(const char* name, std::vector<std::string>& list);

extern TrackWorld* gTrackWorld;
// The world's random word: x = (5x + 1) & 0xffff per draw.
extern uint32_t gWorldRandom;
// Set by the race rules when a car moves before the green light.
extern int32_t gFalseStartSeen;
// Two draws: a wind speed for the setting (1 light: 1 to 8 m/s, 2 strong:
// 8 to 16 m/s) and the direction it comes from (radians).
// The path information file's body: the node count, then per node three
// (offset, value) pairs. Reading refuses a count other than the nodes' or
// one the bytes cannot hold, leaving the samples as they were.
bool ReadPathInfoBody(DataFile& file, std::vector<PathNode>& nodes);
void WritePathInfoBody(DataFile& file, const std::vector<PathNode>& nodes);
void RandomWind(int32_t setting, float* speed, float* direction);

// Writes one environment's lighting record of an object as ReadLighting reads
// it: an object without one gets an empty record (flags 0, value 0).
void WriteObjectLighting(DataFile& file, const WorldObject& object, size_t environment);
// A path file's body as ReadPathFile reads it (the nodes' lateral records
// when flag bit 4 is set).
void WritePathFileBody(DataFile& file, uint32_t flags, const std::vector<PathNode>& nodes);
