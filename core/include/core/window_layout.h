// window_layout.h - the main window as designed, at 96 pixels per inch: the client area, the
// two panels, the button column with its captions, the report box and the progress bar.
// Both faces lay their controls out from these numbers.
#pragma once

#include "core/text.h"

#include <array>

namespace core::layout {

struct Rect {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kClientWidth = 334;
inline constexpr int kClientHeight = 294;
inline constexpr int kTopPanelHeight = 138;
inline constexpr int kBottomPanelHeight = 26;
inline constexpr int kFontPixelSize = 11; // 8 points at 96 dpi

inline constexpr TextView kCaption = u"Form1";
inline constexpr TextView kMemoInitialText = u"Memo1";

// The buttons in Panel1, in tab order, from the top: name, caption, place in the panel.
struct ButtonLayout {
    const char *name;
    TextView caption;
    Rect place;
};
inline constexpr std::array<ButtonLayout, 5> kButtons{{
    {"Button1", u"選択ファイル LZH 圧縮", {40, 4, 120, 25}},
    {"Button2", u"フォルダ LZH 圧縮", {40, 30, 120, 25}},
    {"Button3", u"LZH 解凍", {40, 56, 120, 25}},
    {"Button4", u"自己解凍書庫作成", {40, 82, 120, 25}},
    {"Button5", u"DLL のバージョン", {40, 108, 120, 25}},
}};

// ProgressBar1 in Panel2, range 0 to 100.
inline constexpr Rect kProgressBarPlace{12, 4, 310, 17};
inline constexpr int kProgressMaximum = 100;

} // namespace core::layout
