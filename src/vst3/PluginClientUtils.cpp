// JUCE's shared plug-in client utilities, compiled with the bundle's client settings.
#include <juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp>
