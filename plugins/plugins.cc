// Anchor for the plug-ins library; each plug-in lives in its own folder beside this file.
