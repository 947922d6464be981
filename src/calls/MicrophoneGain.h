#pragma once

// The microphone level of the dialer's slider (0-100) becomes a device input
// volume and a software gain on the sound device's bridge port. With
// amplification on, levels above 50 boost the signal beyond the device's own
// range; the curve keeps the lower half of the slider linear.

// The input volume (0-100) asked of the sound device.
int MicrophoneDeviceVolume(int level, bool amplification);

// The receive gain of the sound device's bridge port in percent (100 = as the
// device delivers it). deviceVolumeSet tells whether the device took
// MicrophoneDeviceVolume(); it is false with software level adjustment.
double MicrophoneGain(int level, bool muted, bool amplification, bool deviceVolumeSet);
