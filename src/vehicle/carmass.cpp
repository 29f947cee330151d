// The car's mass, centre of mass and inertia, summed from its parts: frame
// links, engine, fuel tank, seats, body lump, spare wheel, hubs, occupants
// and wheels.
#include <cmath>

#include "base/simmath.h"
#include "vehicle/car.h"
#include "vehicle/vehicleclass.h"

namespace {

// Running sums over the car's parts. Mode 1 gathers mass and first moment; any other mode gathers
// the inertia tensor about the origin of the car frame, not about the centre of mass.
struct MassSum {
  int32_t mode;
  float mass = 0.0f;
  Vec3 moment = {};
  Mat3 I = {};

  // Adds a point mass's inertia about the origin. The products enter with a minus sign and in
  // mirrored pairs, which keeps the tensor symmetric.
  void Point(float m, const Vec3& p) {
    I.m[0][0] += m * (p.y * p.y + p.z * p.z);
    I.m[1][1] += m * (p.x * p.x + p.z * p.z);
    I.m[2][2] += m * (p.x * p.x + p.y * p.y);
    const float xy = m * p.x * p.y, xz = m * p.x * p.z, yz = m * p.y * p.z;
    I.m[0][1] -= xy, I.m[1][0] -= xy;
    I.m[0][2] -= xz, I.m[2][0] -= xz;
    I.m[1][2] -= yz, I.m[2][1] -= yz;
  }
  // A solid box along the car axes, given by its centre and half extents. Half extents are why the
  // factor is m / 3 and not m / 12; Point then moves the box from its own centre to the origin.
  void Element(float m, float px, float py, float pz, float sx, float sy, float sz) {
    if (mode == 1) {
      mass += m;
      moment.x += m * px, moment.y += m * py, moment.z += m * pz;
      return;
    }
    I.m[0][0] += m / 3.0f * (sy * sy + sz * sz);
    I.m[1][1] += m / 3.0f * (sx * sx + sz * sz);
    I.m[2][2] += m / 3.0f * (sx * sx + sy * sy);
    Point(m, {px, py, pz});
  }
  // A rod between two 16.16 points; its mass goes into the link record.
  float Link(const int32_t a[3], const int32_t b[3], CarLinkRecord& link) {
    // The differences are taken in double because the distance between two int32 coordinates, and
    // its square, can exceed the integer range.
    const double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1],
                 dz = static_cast<double>(b[2]) - a[2];
    // The length is cut to whole 1/65536 m before it gives the mass.
    const int64_t len16 = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy + dz * dz));
    const float L = static_cast<float>(len16) / 65536.0f;
    const float m = L * link.massPerMetre;
    // Written in both passes. For a mirrored pair the second call stores the same figure again, so
    // the record holds the mass of one rod, not of the two.
    link.mass = m;
    // Dividing by 131072 halves the sum and turns 16.16 into metres at once: ends at 65536 and
    // 196608 give 2.0.
    const Vec3 mid = {static_cast<float>((static_cast<double>(a[0]) + b[0]) / 131072.0),
                      static_cast<float>((static_cast<double>(a[1]) + b[1]) / 131072.0),
                      static_cast<float>((static_cast<double>(a[2]) + b[2]) / 131072.0)};
    if (mode == 1) {
      mass += m;
      moment.x += m * mid.x, moment.y += m * mid.y, moment.z += m * mid.z;
      return m;
    }
    // Half the rod's vector, in metres. A thin rod about its middle has m / 3 times the squared
    // half length, and a slanting one has products of inertia of its own, unlike the boxes.
    const float hx = static_cast<float>(dx / 131072.0), hy = static_cast<float>(dy / 131072.0),
                hz = static_cast<float>(dz / 131072.0);
    I.m[0][0] += m / 3.0f * (hy * hy + hz * hz);
    I.m[1][1] += m / 3.0f * (hx * hx + hz * hz);
    I.m[2][2] += m / 3.0f * (hx * hx + hy * hy);
    const float xy = m / 3.0f * hx * hy, xz = m / 3.0f * hx * hz, yz = m / 3.0f * hy * hz;
    I.m[0][1] -= xy, I.m[1][0] -= xy;
    I.m[0][2] -= xz, I.m[2][0] -= xz;
    I.m[1][2] -= yz, I.m[2][1] -= yz;
    Point(m, mid);
    return m;
  }
};

float CubeRoot(float v) { return static_cast<float>(sim::Pow(static_cast<double>(v), 0.333333)); }

}  // namespace

// Call with mode 1 first: the inertia pass shifts its result by the mass and centreOfMass that the
// mass pass stored. Both passes must add the same parts with the same sizes, and both rewrite the
// engine mass, the tank, the link masses and the passenger positions.
void Car::ComputeMassProperties(int32_t mode) {
  MassSum sum{mode};
  if (mode == 1) {
    mass = 0.0f;
    centreOfMass = {};
    baseMass = 0.0f;
    for (float& w : massWords) w = 0.0f;
  } else {
    sum.I = Mat3{};
  }
  // Flips the sideways place of the driver, the seat beside and the body lump; engine, tank and
  // spare wheel keep theirs.
  const float s = mirroredLayout ? -1.0f : 1.0f;
  // A class number out of range falls back to entry 0.
  const VehicleClass& vc = gVehicleClasses[vehicleClass < kVehicleClassCount ? vehicleClass : 0];

  // Frame links.
  for (CarLinkRecord& link : links) {
    // Negative indices name points outside the part list, so such links add no mass.
    if (link.partA < 0 || link.partB < 0) continue;
    if (static_cast<size_t>(link.partA) >= parts.size() || static_cast<size_t>(link.partB) >= parts.size()) continue;
    const CarPartRecord& A = parts[link.partA];
    const CarPartRecord& B = parts[link.partB];
    const int32_t a[3] = {A.x, A.y, A.z}, am[3] = {-A.x, A.y, A.z};
    const int32_t b[3] = {B.x, B.y, B.z}, bm[3] = {-B.x, B.y, B.z};
    float m = 0.0f;
    // One part used twice gives a single rod across the car to its mirror image; two parts give a
    // rod and its mirrored twin.
    if (link.partA == link.partB) {
      m = sum.Link(a, am, link);
    } else {
      m = sum.Link(a, b, link);
      m += sum.Link(am, bm, link);
    }
    if (mode == 1) massWords[1] += m;
  }
  // Engine.
  engineMass = engine.Mass();
  float block[3];
  engine.BlockSize(block, (definitionFlags & kDefEngineAcross) != 0);
  sum.Element(engineMass, enginePosition[0], enginePosition[1], enginePosition[2], block[0], block[1], block[2]);
  // Fuel tank.
  fuelTankMass = 0.3f * engineMass;
  if (definitionFlags & kDefTankCapacity) {
    // Half extents e, e, e / 2 of a box whose volume matches the capacity in litres: 62.5 gives e
    // = 0.25, a box of 0.5 x 0.5 x 0.25 m, which is 0.0625 cubic metres.
    const float e = 0.5f * CubeRoot(fuelTankCapacity * 0.002f);
    fuelTankSize[0] = e, fuelTankSize[1] = e, fuelTankSize[2] = e / 2.0f;
  } else {
    float bs[3];
    engine.BlockSize(bs, false);
    const float f = (bs[0] + bs[1] + bs[2]) * vc.fuelTankFactor * 0.33f;
    fuelTankSize[0] = 1.1f * f, fuelTankSize[1] = 0.7f * f, fuelTankSize[2] = 0.5f * f;
    // Without a given capacity the size comes first and the capacity follows: 8 turns half extents
    // into full ones, 1000 cubic metres into litres.
    fuelTankCapacity = 8000.0f * fuelTankSize[0] * fuelTankSize[1] * fuelTankSize[2];
  }
  sum.Element(fuelTankMass, fuelTankPosition[0], fuelTankPosition[1], fuelTankPosition[2], fuelTankSize[0],
              fuelTankSize[1], fuelTankSize[2]);
  // Seats.
  float seatMass = 0.0f;
  // A cushion and a back, w being the half width. A half width of 0.2 weighs 15 kg; a rear bench
  // with the driver 0.4 off centre has w = 0.6 and weighs 45 kg.
  auto seat = [&](float x, float y, float z, float w) {
    const float k = w / 0.2f;
    sum.Element(5.0f * k, x, y + 0.05f, z + 0.5f, w, 0.05f, 0.3f);
    sum.Element(10.0f * k, x, y + 0.3f, z + 0.1f, w, 0.3f, 0.1f);
    seatMass += 15.0f * k;
  };
  bool offCentre = false, rearSeats = false;
  GetSeatLayout(&offCentre, &rearSeats);
  const float dx = driverPosition[0];
  seat(s * dx, driverPosition[1], driverPosition[2], 0.2f);
  if (offCentre) seat(-(s * dx), driverPosition[1], driverPosition[2], 0.2f);
  if (rearSeats) seat(0.0f, rearSeatOffset[1], rearSeatOffset[2], 0.2f + std::fabs(dx));
  // Body lump.
  {
    // A cube of 2500 kg per cubic metre: 20 kg gives an edge of 0.2 m, so e = 0.1.
    const float e = 0.5f * CubeRoot(lumpMass * 0.0004f);
    sum.Element(lumpMass, s * lumpPosition[0], lumpPosition[1], lumpPosition[2], e, e, e);
  }
  // Spare wheel.
  if ((definitionFlags & kDefSpareWheel) && wheelCount > 0) {
    const TyreShape& t = tyreShapes[wheels[0].axle & 1];
    sum.Element(wheels[0].mass, spareWheelPlace[0], spareWheelPlace[1], spareWheelPlace[2], 0.5f * t.treadWidth,
                t.radius, t.radius);
  }
  // Hubs.
  float hubMass = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    const CarWheel& w = wheels[i];
    const TyreShape& t = tyreShapes[w.axle & 1];
    const float m = vc.hubMassFactor * engineMass;
    const float a = w.springRate * 5e-7f;
    // Set off from the wheel centre by half the tread plus the hub's own half width, against the
    // wheel's side. Stiffer springs make a larger hub: a rate of 40000 gives a = 0.02 m.
    sum.Element(m, w.nominalLateral - w.side * (0.5f * t.treadWidth + a), w.position.y, w.rideHeightReduction, a,
                a, 0.2f);
    hubMass += m;
  }
  // The mass pass keeps the base mass and the seat and hub masses.
  if (mode == 1) {
    // Taken before the occupants are added; the wheels join it further down, so the base mass
    // never includes people.
    baseMass = sum.mass;
    massWords[4] = seatMass;
    massWords[5] = hubMass;
  }
  // Occupants.
  if (animationSet >= 0) {
    float occupants = 0.0f;
    auto occupant = [&](float x, float y, float z) {
      sum.Element(35.0f, x, y + 0.2f, z + 0.65f, 0.15f, 0.1f, 0.25f);
      sum.Element(35.0f, x, y + 0.5f, z + 0.3f, 0.15f, 0.4f, 0.1f);
      occupants += 70.0f;
    };
    occupant(s * dx, driverPosition[1], driverPosition[2]);
    // Two bits for each passenger place, the lowest pair for the seat beside the driver. 0x14
    // fills rear places 1 and 2.
    const uint8_t pass = setup ? setup->passengers : 0;
    const float ax = std::fabs(dx);
    auto place = [&](int slot, float x, float y, float z) {
      passengerPositions[slot][0] = x, passengerPositions[slot][1] = y, passengerPositions[slot][2] = z;
      occupant(x, y, z);
    };
    if ((pass & 3) && offCentre) place(0, -(s * dx), driverPosition[1], driverPosition[2]);
    if (rearSeats) {
      if ((pass >> 2) & 3) place(1, -ax, rearSeatOffset[1], rearSeatOffset[2]);
      // The middle rear place needs a car whose driver sits at least 0.35 m off centre.
      if (((pass >> 4) & 3) && ax >= 0.35f) place(2, 0.0f, rearSeatOffset[1], rearSeatOffset[2]);
      if ((pass >> 6) & 3) place(3, ax, rearSeatOffset[1], rearSeatOffset[2]);
    }
    if (mode == 1) massWords[3] = occupants;
  }
  // Sprung record.
  if (mode == 1 && sum.mass > 0.0f) {
    // Must stay ahead of the wheel loop, since this record leaves out the wheels but includes the
    // occupants.
    sprungRecord.centre = {sum.moment.x / sum.mass, sum.moment.y / sum.mass, sum.moment.z / sum.mass};
    sprungRecord.mass = sum.mass;
    sprungCentre = sprungRecord.centre;
    currentSprung = sprungRecord;
  }
  // Wheels.
  float wheelMass = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    const CarWheel& w = wheels[i];
    const TyreShape& t = tyreShapes[w.axle & 1];
    sum.Element(w.mass, w.nominalLateral, w.position.y, w.rideHeightReduction, 0.5f * t.treadWidth, t.radius,
                t.radius);
    wheelMass += w.mass;
  }
  // The mass pass stores the mass and the centre; the other pass the inertia.
  if (mode == 1) {
    massWords[2] = wheelMass;
    baseMass += wheelMass;
    mass = sum.mass;
    if (sum.mass > 0.0f)
      centreOfMass = {sum.moment.x / sum.mass, sum.moment.y / sum.mass, sum.moment.z / sum.mass};
    fullRecord.centre = centreOfMass;
    fullRecord.mass = mass;
    currentFull = fullRecord;
  } else {
    // The base inertia stays about the car frame's origin; only the copy J is moved to the centre
    // of mass, by taking off the whole mass as one point there (the reverse of Point).
    baseInertia = sum.I;
    currentInertia = sum.I;
    const Vec3 c = centreOfMass;
    const float m = mass;
    Mat3 J = sum.I;
    J.m[0][0] -= m * (c.y * c.y + c.z * c.z);
    J.m[1][1] -= m * (c.x * c.x + c.z * c.z);
    J.m[2][2] -= m * (c.x * c.x + c.y * c.y);
    J.m[0][1] += m * c.x * c.y, J.m[1][0] += m * c.x * c.y;
    J.m[0][2] += m * c.x * c.z, J.m[2][0] += m * c.x * c.z;
    J.m[1][2] += m * c.y * c.z, J.m[2][1] += m * c.y * c.z;
    inertia = J;
    // Comes after the new inertia is stored, which the inverse has to match.
    UpdateInverseInertia();
  }
}
