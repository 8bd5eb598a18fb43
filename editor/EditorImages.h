#pragma once
// The editor's images: one table that both the layout and the image generator
// (tools/make_editor_images.py, which reads the rows of kEditorImages below) use, so a control's
// size and its image file cannot disagree. Every image lives in resources/img/, has its frames
// stacked vertically and is drawn at pixel density 2: a frame of W x H editor units is a PNG of
// 2W x 2H*frames pixels.
//
// The generator parses the rows textually: keep each row on one line in the form
//   {"file.png", id, frames, frameWidth, frameHeight},

#include <cstddef>

struct EditorImage {
  const char* file;  // below resources/img/
  int resourceId;
  int frames;
  int frameWidth;   // one frame, editor units at scale 1
  int frameHeight;
};

inline constexpr int kEditorImageDensity = 2;

// clang-format off
inline constexpr EditorImage kEditorImages[] = {
    {"background.png", 101, 1, 872, 498},
    {"selector_os.png", 103, 3, 100, 26},
    {"filteronoff.png", 104, 2, 32, 22},
    {"filter_selector.png", 105, 17, 68, 22},
    {"selector_slope.png", 106, 16, 68, 22},
    {"mode_selector.png", 107, 2, 100, 26},
    {"filter_source.png", 108, 3, 68, 22},
    {"bypass.png", 112, 2, 36, 30},
    {"button_presets.png", 114, 2, 24, 22},
    {"button_previous.png", 115, 2, 24, 22},
    {"button_next.png", 116, 2, 24, 22},
    {"setup_button.png", 118, 2, 16, 16},
    {"meter1_in_a.png", 127, 1, 20, 210},
    {"meter2_in_n.png", 128, 1, 20, 210},
    {"meter2_gr_n1.png", 129, 1, 20, 210},
    {"mastermetermode.png", 130, 5, 60, 22},
    {"peak_LED.png", 131, 11, 20, 4},
    {"mastermetechannelrmode.png", 132, 6, 66, 22},
    {"tovra.png", 133, 3, 72, 36},
    {"solo_knob.png", 135, 2, 30, 22},
    {"delta.png", 136, 2, 36, 30},
    {"quality_selector.png", 137, 7, 100, 26},
    {"analyzer_source.png", 138, 5, 60, 26},
    {"scoffon.png", 139, 2, 44, 30},
    {"prefilter.png", 140, 2, 36, 30},
    {"bg_filter.png", 141, 1, 560, 52},
    {"filternrmenu.png", 142, 12, 22, 22},
    {"showhidefb.png", 143, 2, 12, 22},
    {"threshold.png", 144, 51, 80, 80},
    {"zoomminus.png", 145, 2, 16, 16},
    {"zoomplus.png", 146, 2, 16, 16},
    {"filternrmenu_next.png", 147, 2, 10, 14},
    {"filternrmenu_prev.png", 148, 2, 10, 14},
    {"ab.png", 149, 2, 48, 26},
    {"abcopy.png", 150, 2, 48, 26},
    {"abcopy1.png", 151, 2, 48, 26},
    {"offlinerender.png", 152, 2, 60, 16},
    {"thres_load.png", 153, 2, 30, 21},
    {"thres_record.png", 154, 2, 30, 21},
    {"thres_clear.png", 155, 2, 30, 21},
    {"thres_onoff.png", 156, 2, 30, 21},
    {"threshold1.png", 157, 51, 80, 80},
    {"match.png", 158, 2, 20, 16},
    {"guimode.png", 159, 2, 38, 24},
    {"procmode.png", 160, 3, 100, 22},
    {"learnmode.png", 161, 6, 68, 22},
    {"learnmodebig.png", 163, 6, 300, 150},
    {"smartaipage.png", 164, 1, 872, 457},
    {"close.png", 165, 2, 40, 24},
    {"AImeter.png", 166, 51, 200, 100},
    {"helpbutton.png", 167, 2, 24, 24},
    {"helptext.png", 168, 1, 700, 110},
    {"listen.png", 169, 2, 44, 30},
};
// clang-format on

inline constexpr std::size_t kEditorImageCount = sizeof(kEditorImages) / sizeof(kEditorImages[0]);

// The row of a resource id, or null.
inline constexpr const EditorImage* FindEditorImage(int resourceId) {
  for (const EditorImage& image : kEditorImages)
    if (image.resourceId == resourceId) return &image;
  return nullptr;
}
