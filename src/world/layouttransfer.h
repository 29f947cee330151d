// A layout travels from the host to every copy, the host's own included,
// as game packets: the clear edit (45 sub-type 2), then blocks of up to 16
// records (46), one block for each pass through the host's own frame
// stream. Every copy adds the records when the block comes back through its
// connection ring. A guest that joins later gets the layout held in memory
// in the same blocks. Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/layoutdata.h"

inline constexpr int32_t kLayoutBlockBytes = 132;
inline constexpr int32_t kLayoutBlockRecords = 16;

// Host: opens "data\layout\<name>.lyt" for streaming and queues the clear
// edit; the track code followed by "_" is an unnamed layout. A file that
// does not open, or whose record count is below 0 or beyond its bytes,
// changes nothing and leaves no records to send (the refusal names the
// file). True when the stream holds records.
bool LoadLayout(const char* name);
// Host: the track-loaded marks cleared, the layout loaded, and its first
// block sent; without records packet 23 (the own track-loaded mark) is
// queued and flushed instead.
void LoadLayoutAndSend(const char* name);
// The same with the newest "data\layout\<track code>_*.lyt"; in hot-lapping
// mode no layout is loaded and only packet 23 goes out.
void LoadNewestTrackLayout(bool hotLapping);
// The title (without folder and extension) of the newest file of the
// track's layouts; false when there is none. Of files of the same time the
// first by name.
bool NewestTrackLayout(std::string& title);
// Host: the next block of the stream (n = min(records left, 16)), the last
// one flagged and the file closed; queued and flushed.
void SendLayoutPacket();
// Applies a block from connection `sender`: every record added without the
// intersection test or checks. A start from the own connection queues
// packet 28 with the layout's race length. The last block ends reception:
// an own stream with records left is cut ("Unexpected end of file", the
// clear queued); a block from another connection leaves the layout unnamed
// at state 0 and derives the course quietly, an own one with its report.
// A packet that is not a well-formed block is ignored.
void ReceiveLayoutPacket(const uint8_t* packet, int32_t length, int32_t sender);
// After a block came back: the next block while records are left; else,
// when this copy waits for its own layout, the wait ends with packet 23
// queued and flushed.
void ContinueLayoutSend();
// This copy sent a layout and waits for its last block to come back.
bool LayoutSendAwaited();

// The records of the current layout, the placed layout objects in list
// order, then the circles.
int32_t LayoutRecordCount();
LayoutObjectRecord LayoutRecordAt(int32_t i);
// The current layout as blocks for a guest that joins: the blocks needed
// (0 without records) and block `block` built from memory; false past the
// last one.
int32_t LayoutJoinBlockCount();
bool MakeLayoutJoinBlock(int32_t block, uint8_t out[kLayoutBlockBytes]);
