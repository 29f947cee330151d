#!/usr/bin/env bash
# fuzz/seed_corpus.sh <seed writer> <corpus folder>
# Writes the seed corpus of every fuzz target into <corpus folder>/fuzz_<name>/:
# the sample data folder and the files the program writes itself (both made
# by the seed writer, vtl_fuzzseeds) and the fixtures below, each in the form
# its target takes (the selector bytes some targets read first, a header
# left out where the target adds its own).
set -euo pipefail
shopt -s nullglob
writer=$1
out=$2
files="$out/files"
rm -rf "$files"
mkdir -p "$files"
"$writer" "$files" >/dev/null
d="$files/data"

# seed <target> <name> <prefix as printf escapes> <file> [bytes to skip]
seed() {
  local target=$1 name=$2 prefix=$3 file=$4 skip=${5:-0}
  mkdir -p "$out/fuzz_$target"
  { printf "$prefix"; tail -c +$((skip + 1)) "$file"; } >"$out/fuzz_$target/$name"
}
# text <target> <name> <text as printf escapes>
text() {
  mkdir -p "$out/fuzz_$1"
  printf "$3" >"$out/fuzz_$1/$2"
}
each() {  # each <target> <prefix> <skip> <files...>
  local target=$1 prefix=$2 skip=$3 f
  shift 3
  for f in "$@"; do seed "$target" "$(basename "$f")" "$prefix" "$f" "$skip"; done
}

each animation '' 0 "$d"/move/*.ban
each humansystem '' 0 "$d"/hmn/*.hmn
each qmeobj '' 0 "$d"/hmn/helmet.qme "$d"/veh/CP.vob "$d"/veh/FO.vob
each cardef '' 0 "$d"/veh/ARH.veh "$d"/veh/BRC.veh "$d"/veh/GAV.veh
for p in 0 1 2 3; do each enginefile "\\x0$p" 0 "$d"/engine/ARH_default.eng; mv "$out/fuzz_enginefile/ARH_default.eng" "$out/fuzz_enginefile/eng$p"; done
each playlist '' 0 "$d"/ogg/radio.rad
each ogg '' 0 "$d"/ogg/entry.ogg "$d"/ogg/cruise.ogg
each wave '' 0 "$d"/sound/ButtonClick.wav "$d"/engine/pulse.wav "$d"/engine/shift.wav
each worldobjects '' 0 "$d"/wld/*.wld
each worldsurface '' 0 "$d"/wld/*.wld
each surfaces '' 0 "$d"/wld/*.wld
# The setup body after its 8-byte header; version 251 is selector 3.
each setupfile '\x03' 8 "$d"/setups/*.set
# The font body after its header; version 248 is selector 2.
each font '\x02' 8 "$d"/abc/vtl.abc
# Textures: JPEG pictures (mode 1), file images (mode 2) and the raw loader (mode 3).
each textures '\x01' 0 "$d"/skins/HEL_DEFAULT.jpg "$d"/pic/bkg_entry.jpg
skies=("$d"/pic/*_SKY0.raw)
for f in "$d"/pic/l_red1.raw "${skies[0]}" "$d"/pic/l_brk.raw; do
  seed textures "raw3_$(basename "$f")" '\x03' "$f"
  seed textures "img2_$(basename "$f")" '\x02' "$f"
done
seed textures img2_small.jpg '\x12' "$d"/skins/HEL_DEFAULT.jpg
# Knowledge files with every node count the target gives.
for n in 0 3 7 15; do seed knowledge "n$n" "\\x$(printf %02x $n)" "$d"/knw/WE2_ARH.knw; done
# Path bodies after the path file's header, with node counts 0..7.
for n in 0 2 5 7; do seed pathinfo "n$n" "\\x0$n" "$d"/pth/WE2.pth; done
# The world, light and path files side by side, each without its 6-byte magic.
world() {  # world <name> <world file> <light file> <path file>
  local ws ls
  ws=$(($(stat -c %s "$2") - 6))
  ls=$(($(stat -c %s "$3") - 6))
  mkdir -p "$out/fuzz_world"
  { printf "\\x$(printf %02x $((ws & 255)))\\x$(printf %02x $((ws >> 8)))"
    printf "\\x$(printf %02x $((ls & 255)))\\x$(printf %02x $((ls >> 8)))"
    tail -c +7 "$2"; tail -c +7 "$3"; tail -c +7 "$4"; } >"$out/fuzz_world/$1"
}
world westmoor "$d"/wld/Westmoor.wld "$d"/wld/BL.lgh "$d"/pth/WE2.pth
world blackridge "$d"/wld/Blackridge.wld "$d"/wld/BL.lgh "$d"/pth/WE2.pth

# The files the program writes itself.
each language '' 0 "$d"/language/*.txt
each keyedtext '' 0 "$files"/written/cfg.txt
each calibration '' 0 "$d"/misc/*.clb
settings() {  # settings <selector> <files...>
  local selector=$1 f
  shift
  for f in "$@"; do seed settingsfiles "$(basename "$f")" "$selector" "$f"; done
}
settings '\x00' "$d"/misc/*.con
settings '\x02' "$d"/misc/*.ply
settings '\x04' "$d"/views/*.cvw
settings '\x05' "$d"/misc/*.nam
settings '\x06' "$d"/misc/*.msg
text settingsfiles cars_all '\x07ALL-RACE'
text settingsfiles cars_two '\x07ARH+BRC'

# Game packets from a host's connection 1, to a guest and to the host.
for f in "$files"/written/packets/*; do
  for t in packets_i packets_s packets_j; do
    seed $t "guest_$(basename "$f")" '\x02\x00' "$f"
    seed $t "host_$(basename "$f")" '\x02\x01' "$f"
  done
done

# Records, packets and streams of the program's own making, each already in
# its target's form.
for t in "$files"/written/shapes/*/; do
  mkdir -p "$out/fuzz_$(basename "$t")"
  cp "$t"* "$out/fuzz_$(basename "$t")/"
done

# The host's messages to a joining guest, by state: the track info with a
# welcome text, a refusal, a skin list, the admission, the UDP test, the
# connection result, and the initial state's connections and settings.
text joinscreen track '\x00\x2c\x01\x01\x00\x00\xee\xff\xc0\x00\x23\x00\x00\x00Westmoor\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
text joinscreen refusal '\x00\x20Host is full\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
text joinscreen challenge '\x00\x04\x01\x00\x5b\x4a'
text joinscreen queue '\x02\x02\x00\x02\x02\x00\x00'
text joinscreen udptest '\x03\x10\xff\xff\x0f\x00\x23\x00\x00\x00\x00\x00\x00\x00\x78\x56\x34\x12'
text joinscreen result '\x03\x44Test Host\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00Westmoor\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
text joinscreen connections '\x04\x3c\x07\x00\x00\x00\x48\x6f\x73\x74\x79\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3c\x07\x03\x00\x00\x47\x75\x65\x73\x74\x79\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x48\x13\x05\x00\x00\x03\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'

# Command lines and host configuration files as the tests give them.
text cmdline host '\x00/host=Test/ip=127.0.0.1/port=47324/dedicated=invisible/log=host.log'
text cmdline join '\x00/join=Some Host/pass=secret/player=Driver/windowed=yes'
text cmdline full '\x00/host=My Host/pass=/usemaster=hidden/track=WE1R/weather=2/cars=ALL-RACE/maxguests=8/adminslots=1/carsmax=12/carshost=2/carsguest=1/pps=4/qual=10/laps=5/wind=1/vote=yes/select=no/midrace=yes/mustpit=no/canreset=yes/fcv=no/cruise=no/rstmin=10/rstend=30/autokick=spec/start=reverse/autosave=1/mprdir=mprs'
text cmdline kill '\x00/kill'
text cmdline cfgfile '\x01/host=Config Host //a comment\r\n/port=47325\r\n/track=BL1\r\n/laps=3\r\n/dedicated=nogfx\r\n'
text cmdline handoff '\x02race.spr'

# Layout files: the current form with an object, a finish line and a route
# checker; the old form (i16 Z); a body with no records.
text layoutfile v251 'VTLLYT\x00\xfb\x03\x00\x05\x01\xfd\xff\x05\x00\x00\x00\x02\xc8\x10\x00\x10\x00\x00\x8d\x00\x40\x64\x00\x9c\xff\x00\x08\xff\x00'
text layoutfile v245 'VTLLYT\x00\xf5\x01\x00\x03\x00\xe8\x03\x18\xfc\x28\x00\x01\x07'
text layoutfile empty 'VTLLYT\x00\xfb\x00\x00\x01\x01'

# Layout packets: an own last block with a chalk mark and a start, an
# administrator's add while the own stream runs, another guest's clear.
text layoutpackets own_block '\x00\x02\x02\x01\x00\x10\x00\x10\x00\x00\x00\x02\x80\x00\x01\x00\x00\x00\x80\x00\x80'"$(printf '\\x00%.0s' $(seq 1 112))"
text layoutpackets admin_add '\x01\x01\x00\x00\x00\x20\x00\x20\x00\x00\x00\x02\x80'
text layoutpackets other_clear '\x02\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
# State checks: the host's seed, a guest's reply to the host, a guest
# entering the race, the host's race progress, challenge and answer of the
# program check (type selector, origin + 1, host and in-sync bits, packet).
text statecheck seed '\x00\x01\x01\x24\x00\x00\x00\x07\x00\x07\x00'
text statecheck reply '\x01\x02\x03\x2f'"$(printf '\\x00%.0s' $(seq 1 19))"
text statecheck ingame '\x02\x02\x01\x29\x00\x00\x00'
text statecheck resync '\x03\x01\x00\x3b'"$(printf '\\x00%.0s' $(seq 1 131))"
text statecheck challenge '\x04\x01\x00\x3d\x00\x00\x00\x07\x00\x00\x00\xff\xff\x0f'"$(printf '\\x00%.0s' $(seq 1 25))"
text statecheck answer '\x05\x02\x01\x3e'"$(printf '\\x00%.0s' $(seq 1 35))"
# Joiners as the host's admission meets them: a request, a join, the UDP
# probe, a car-data reply and the initial-state requests; a password host
# with a welcome text, asked twice; a listed host's local guest.
text admission join '\x00\x00\x14\x02\x05\x58\x24\x1d\x03\x36\x4e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14\x02\x05\x58\x24\x1d\x00\x36\x4e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x04VTL\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x05\x01\x16\x00\x00\x00\x03\x10'
text admission password '\x43\x00\x14\x02\x05\x58\x24\x1d\x03\x36\x4e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14\x02\x05\x58\x24\x1d\x03\x36\x4e\x11\x22\x33\x44\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00'
text admission listed '\x04\x00\x34\x02\x05\x58\x24\x1d\x05\x36\x4e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0c\x02\x05\x58\x24\x1d\x01\x36\x4e\x00\x00\x00\x00'
# Map outlines: every sample configuration's, and one of a single point.
each mapoutline '' 0 "$d"/smx/*.pth
text mapoutline one 'VTLPTH\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\xf0\xff\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe0\xc0\x00\x00\xe0\x40'
# Bans files: no bans; an address and two user names; a user count past
# the records the file holds.
text bans empty 'VTLBAN\x00\xf6\x00\x00\x00\x00\x00\x00\x00\x00'
text bans two 'VTLBAN\x00\xf6\x01\x00\x00\x00\x0a\x00\x00\x05\x00\x00\x00\x00\x00\x40\x3d\x5c\x5e\x6e\xda\x01\x02\x00\x00\x00Pilot'"$(printf '\\x00%.0s' $(seq 1 19))"'\x00\x40\x3d\x5c\x5e\x6e\xda\x01\x18\x00\x00\x00\x00\x00\x00\x00PILOT'"$(printf '\\x00%.0s' $(seq 1 19))"'\x00\x40\x3d\x5c\x5e\x6e\xda\x01\x0c\x00\x00\x00\x00\x00\x00\x00'
text bans truncated 'VTLBAN\x00\xf6\x00\x00\x00\x00\x03\x00\x00\x00Pilot'
