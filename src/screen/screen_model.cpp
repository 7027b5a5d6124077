/*
 * Holds a fixed 25x80 grid of cells, each a display byte plus an attribute. Drawing methods clip
 * to the grid, either by dropping out-of-range cells or by narrowing their loops. frame writes
 * through set_cell, so parts of a frame off the screen are simply lost. save copies a clipped
 * rectangle row by row and restore writes it back in the same order. The row readers give raw
 * bytes or UTF-8 under a chosen standard.
 */
#include "screen/screen_model.h"

#include <algorithm>

namespace qaro {

// Clamps each edge onto the screen, then forces bottom >= top and right >= left, so the result
// always covers at least one cell. Example: {top -3, left 10, bottom 30, right 5} becomes {0, 10,
// 24, 10}.
Rect ScreenModel::clip(Rect r) {
    r.top = std::clamp(r.top, 0, kScreenRows - 1);
    r.bottom = std::clamp(r.bottom, 0, kScreenRows - 1);
    r.left = std::clamp(r.left, 0, kScreenCols - 1);
    r.right = std::clamp(r.right, 0, kScreenCols - 1);
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
    return r;
}

void ScreenModel::set_cell(int r, int c, Cell cell) {
    if (r < 0 || r >= kScreenRows || c < 0 || c >= kScreenCols) return;
    cells_[r][c] = cell;
}

// Columns left of 0 are skipped but still counted. Text started at column -2 therefore shows from
// its third byte, placed at column 0.
void ScreenModel::put(int r, int c, std::string_view bytes, Attr attr) {
    if (r < 0 || r >= kScreenRows) return;
    for (char ch : bytes) {
        if (c >= kScreenCols) break;
        if (c >= 0) cells_[r][c] = Cell{static_cast<unsigned char>(ch), attr};
        ++c;
    }
}

// The loop bounds take the intersection with the screen, so a rectangle with bottom < top or right
// < left fills nothing.
void ScreenModel::fill(const Rect& rect, unsigned char ch, Attr attr) {
    for (int r = std::max(rect.top, 0); r <= std::min(rect.bottom, kScreenRows - 1); ++r)
        for (int c = std::max(rect.left, 0); c <= std::min(rect.right, kScreenCols - 1); ++c)
            cells_[r][c] = Cell{ch, attr};
}

void ScreenModel::set_attr(const Rect& rect, Attr attr) {
    for (int r = std::max(rect.top, 0); r <= std::min(rect.bottom, kScreenRows - 1); ++r)
        for (int c = std::max(rect.left, 0); c <= std::min(rect.right, kScreenCols - 1); ++c)
            cells_[r][c].attr = attr;
}

// The corners are drawn last, so they overwrite whatever the edge loops put there.
void ScreenModel::frame(const Rect& rc, bool dbl, Attr attr) {
    // Box-drawing bytes shared by code pages 437, 852 and Mazowia.
    const unsigned char h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
    const unsigned char tl = dbl ? 0xC9 : 0xDA, tr = dbl ? 0xBB : 0xBF;
    const unsigned char bl = dbl ? 0xC8 : 0xC0, br = dbl ? 0xBC : 0xD9;
    for (int c = rc.left + 1; c < rc.right; ++c) {
        set_cell(rc.top, c, {h, attr});
        set_cell(rc.bottom, c, {h, attr});
    }
    for (int r = rc.top + 1; r < rc.bottom; ++r) {
        set_cell(r, rc.left, {v, attr});
        set_cell(r, rc.right, {v, attr});
    }
    set_cell(rc.top, rc.left, {tl, attr});
    set_cell(rc.top, rc.right, {tr, attr});
    set_cell(rc.bottom, rc.left, {bl, attr});
    set_cell(rc.bottom, rc.right, {br, attr});
}

SavedRegion ScreenModel::save(Rect rect) const {
    SavedRegion s;
    s.rect = clip(rect);
    for (int r = s.rect.top; r <= s.rect.bottom; ++r)
        for (int c = s.rect.left; c <= s.rect.right; ++c) s.cells.push_back(cells_[r][c]);
    return s;
}

// Does no clipping. It relies on the region coming from save, which means the rectangle is already
// on screen and the cell count matches its area.
void ScreenModel::restore(const SavedRegion& s) {
    std::size_t i = 0;
    for (int r = s.rect.top; r <= s.rect.bottom; ++r)
        for (int c = s.rect.left; c <= s.rect.right; ++c) cells_[r][c] = s.cells[i++];
}

// r must be 0..24; the row is not checked.
std::string ScreenModel::row_bytes(int r) const {
    std::string s;
    for (const auto& cell : cells_[r]) s.push_back(static_cast<char>(cell.ch));
    return s;
}

std::string ScreenModel::row_utf8(int r, PolishStandard standard) const {
    return oem_to_utf8(row_bytes(r), standard);
}

}  // namespace qaro
