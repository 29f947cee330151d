// The reasons of refusals and command errors that hosts and the master
// server send to guests. A reason travels as its English text (ReasonEnglish
// of base/texts.h); the receiving copy shows it in its own language
// (ReasonText) when the text is one of the table's English texts.
#pragma once

#include <cstdint>

// The reason numbers (5, 9, 12, 23, 24 and 27..29 are not used).
enum RejectReason : int32_t {
  kReasonHostFull = 0,
  kReasonHostLoading = 1,
  kReasonGuestConnecting = 2,
  kReasonGuestDisconnecting = 3,
  kReasonRaceStarting = 4,
  kReasonUnauthorised = 6,
  kReasonUserOnline = 7,
  kReasonUserNotFound = 8,
  kReasonGamePasswordMismatch = 10,
  kReasonGamePasswordNeeded = 11,
  kReasonUnknownError = 13,
  kReasonHostRefused = 14,
  kReasonCarsMismatch = 15,
  kReasonNoDoubleJoin = 16,
  kReasonHostLostMaster = 17,
  kReasonWrongPassword = 18,
  kReasonPrivateHost = 19,
  kReasonUnknownUser = 20,
  kReasonUserNotOnline = 21,
  kReasonUserOnHiddenHost = 22,
  kReasonHostVersion = 25,
  kReasonHostGameCode = 26,
  kReasonUnknownResponse = 30,
  kReasonHostNotOnMaster = 31,
  kReasonNameUsed = 32,
  kReasonRaceFull = 33,
  kReasonNoMidRaceJoin = 34,
  kReasonUserInMeetingRoom = 35,
  kReasonUnknownCommand = 36,
  kReasonNeedsParameter = 37,
  kReasonNeedsTwoParameters = 38,
  kReasonNotEnoughParameters = 39,
  kReasonUnknownTrack = 40,
  kReasonUnknownCar = 41,
  kReasonUnknownVersion = 42,
  kReasonNoAdminRights = 43,
  kReasonUserNameInvalid = 44,
  kReasonParameterInvalid = 45,
  kReasonParameterTooLong = 46,
  kReasonFileNotFound = 47,
  kReasonSetupScreenOnly = 48,
  kReasonLayoutNotOpened = 49,
  kReasonNoLayouts = 50,
  kReasonCouldNotLoad = 51,
  kReasonCouldNotSave = 52,
  kReasonTooEarlyToRestart = 53,
  kReasonStillRacing = 54,
};

// A received text: when it equals one of the English reason texts exactly
// (letter case counts), *found becomes 1 and the reason's current-language
// text comes back; otherwise the text itself, *found left as it was.
const char* RejectReasonIndex(const char* text, int32_t* found);
// The same without the flag.
const char* TranslateReasonText(const char* text);
