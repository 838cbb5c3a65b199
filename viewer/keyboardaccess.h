#pragma once

class TViewForm;

// Gives the main window's toolbar buttons their accessible names and
// descriptions, keys to its common commands, and its menu to the Menu key
// and Shift+F10. Called once, when the window has been composed.
void composeKeyboardAccess(TViewForm& form);
