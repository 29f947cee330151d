// Every seam of the program: it holds its null object from the start, the
// program's start-up installs its own providers over four of them, and a
// fake replaces any of them until the null object is put back.
#include <gtest/gtest.h>

#include "app/providers.h"
#include "base/report.h"
#include "gfx/forcevector.h"
#include "gfx/gametextures.h"
#include "gfx/scene.h"
#include "gfx/skins.h"
#include "services/commands.h"
#include "services/hud.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "services/world.h"
#include "vehicle/bodyworld.h"
#include "vehicle/enginefiles.h"

namespace {

template <class Interface>
struct Seam;
#define VTL_SEAM(Interface, NullType, InstalledAtStart) \
  template <>                                           \
  struct Seam<Interface> {                              \
    using Null = NullType;                              \
    static constexpr bool kInstalledAtStart = InstalledAtStart; \
  };
VTL_SEAM(ReportProvider, NullReports, true)
VTL_SEAM(CommandProvider, NullCommands, true)
VTL_SEAM(ScreensProvider, NullScreens, true)
VTL_SEAM(SoundProvider, NullSound, true)
VTL_SEAM(InputDeviceProvider, NullInputDevices, true)
VTL_SEAM(SessionProvider, NullSession, true)
VTL_SEAM(NetworkProvider, NullNetwork, true)
VTL_SEAM(RemoteProvider, NullRemote, false)
VTL_SEAM(WorldProvider, NullWorld, true)
VTL_SEAM(HudProvider, NullHud, true)
VTL_SEAM(SceneProvider, NullScene, true)
VTL_SEAM(CarStepProvider, NullCarSteps, true)
VTL_SEAM(EngineFileProvider, NullEngineFiles, true)
VTL_SEAM(ForceVectorProvider, NullForceVectors, true)
VTL_SEAM(PlateTextProvider, NullPlateText, true)
VTL_SEAM(SkinHolderProvider, NullSkinHolders, true)
#undef VTL_SEAM

// Read while the test program's statics are made, before any test or the
// start-up has installed anything.
template <class Interface>
const bool kNullBeforeStart = Provider<Interface>::IsNull();

template <class Interface>
class ProviderSeam : public ::testing::Test {};
using Seams = ::testing::Types<ReportProvider, CommandProvider, ScreensProvider, SoundProvider, InputDeviceProvider,
                               SessionProvider, NetworkProvider, RemoteProvider, WorldProvider, HudProvider,
                               SceneProvider, CarStepProvider, EngineFileProvider, ForceVectorProvider,
                               PlateTextProvider, SkinHolderProvider>;
TYPED_TEST_SUITE(ProviderSeam, Seams);

TYPED_TEST(ProviderSeam, HoldsTheNullObjectUntilAProviderReplacesIt) {
  using Interface = TypeParam;
  EXPECT_TRUE(kNullBeforeStart<Interface>);

  InstallProviders();
  EXPECT_EQ(Provider<Interface>::IsNull(), !Seam<Interface>::kInstalledAtStart);

  struct Fake final : Seam<Interface>::Null {} fake;
  Provider<Interface>::Install(&fake);
  EXPECT_EQ(&Provider<Interface>::Get(), &fake);
  EXPECT_FALSE(Provider<Interface>::IsNull());

  Provider<Interface>::Install(nullptr);
  EXPECT_TRUE(Provider<Interface>::IsNull());
  EXPECT_EQ(&Provider<Interface>::Get(), &Provider<Interface>::Null());
}

}  // namespace
