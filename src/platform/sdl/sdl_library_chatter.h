// The libraries SDL loads print lines of their own on standard error when
// they fail (ALSA without a sound card: eight lines; Wayland's client
// library while SDL looks for a display: one), before the program's one
// line that names the failure. This answers them first.
#pragma once

// Loads the chattering libraries that are installed and gives each a
// handler that prints nothing; they stay loaded, so the same copy, with its
// handler, is the one SDL loads later. Called once at start-up, before SDL
// opens a device.
void quietLibraryChatter();
