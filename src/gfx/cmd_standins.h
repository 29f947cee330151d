// The field-of-view service the text command "fov" calls before the display
// code exists. Stand-in: the projection factor of the settings follows the
// field of view.
#pragma once

// Makes the field of view now in force ("User FOV ", or the custom view's)
// the one the views use.
void ApplyFieldOfView(float degrees);
