#pragma once

struct AppSettings;
class ProgramLocations;

// Applies the settings' autorun and shortcut options to the desktop, as
// confirming the settings dialog does: autorun on writes the autostart entry
// and off removes it; shortcuts on writes the desktop and menu launchers and
// off leaves existing ones alone. Failures are silent.
void ApplyDesktopSettings(const AppSettings& settings, const ProgramLocations& locations);
