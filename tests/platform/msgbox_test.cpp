/*
 * Checks two ways of running ShowMessageBox without a dialog: a recorder that logs calls and
 * answers from a script, and a headless mode that prints to stderr. Neither is passed to the call,
 * so both act through shared state.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformMessageBox, RecorderKeepsCallsAndGivesScriptedAnswers) {
  plat::RecordingMessageBoxes boxes;
  // One scripted answer for three calls: the later two fall back to OK for an OK box and No for a
  // yes/no box.
  boxes.answers.push_back(plat::kBoxAnswerYes);
  EXPECT_EQ(plat::ShowMessageBox("A different file with the same name already exists", "Overwrite the existing file?",
                                 plat::kBoxYesNo | plat::kBoxIconQuestion),
            plat::kBoxAnswerYes);
  // Past the script: the default answer of the style.
  EXPECT_EQ(plat::ShowMessageBox(nullptr, "Could not load font", plat::kBoxOk | plat::kBoxIconError),
            plat::kBoxAnswerOk);
  EXPECT_EQ(plat::ShowMessageBox("c", "t", plat::kBoxYesNo), plat::kBoxAnswerNo);
  ASSERT_EQ(boxes.calls.size(), 3u);
  EXPECT_EQ(boxes.calls[0].caption, "A different file with the same name already exists");
  EXPECT_EQ(boxes.calls[0].style, plat::kBoxYesNo | plat::kBoxIconQuestion);
  // A null caption is recorded as an empty string.
  EXPECT_EQ(boxes.calls[1].caption, "");
  EXPECT_EQ(boxes.calls[1].text, "Could not load font");
}

TEST(PlatformMessageBox, HeadlessBoxesGoToStderrAndLeaveThingsAsTheyAre) {
  plat::SetMessageBoxHeadless(true);
  testing::internal::CaptureStderr();
  // The style names an icon but no buttons, and the answer is still OK.
  const int ok = plat::ShowMessageBox("Could not write to data folder", "Is VTL correctly installed on a hard drive?",
                                      plat::kBoxIconExclamation);
  const int question = plat::ShowMessageBox("Copy", "Overwrite the existing file?", plat::kBoxYesNo);
  const std::string err = testing::internal::GetCapturedStderr();
  // Switched back because the mode would outlast this test.
  plat::SetMessageBoxHeadless(false);
  EXPECT_EQ(ok, plat::kBoxAnswerOk);
  EXPECT_EQ(question, plat::kBoxAnswerNo);
  EXPECT_EQ(err,
            "Could not write to data folder: Is VTL correctly installed on a hard drive?\n"
            "Copy: Overwrite the existing file?\n");
}

}  // namespace
