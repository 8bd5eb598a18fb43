#pragma once
// Helpers for tables of per-channel double buffers, as the plug-in's processing chain keeps them.

// A table of `channels` arrays of `frames` doubles each, not zeroed; null for no channels.
// Free it with FreeChannelBuffers.
double** AllocChannelBuffers(int frames, int channels);
// Frees every non-null array, then the table; null is allowed.
void FreeChannelBuffers(double** bufs, int channels);
// For each channel copies frames doubles from src[c] to dst[c] + dstOffset, skipping a channel
// whose source or destination is null.
void CopyChannelBuffers(double** src, double** dst, int frames, int channels, int dstOffset);
void CopyBuffer(const double* src, double* dst, int frames, int dstOffset);
void ZeroChannelBuffers(double** bufs, int frames, int channels);
