// The desktop icon: a square of the tinted title around "2001", averaged down
// in whole boxes so every size stays sharp and free of resampling seams.
#include "icon.h"

#include "shared/framebuffer.h"

namespace {

// The square the icon shows: the middle letters of the name, "2001" and the
// word below it.
constexpr int CROP_X = 128;
constexpr int CROP_Y = 24;

Bytes averagedIcon(const Bytes& tintedTitle, int size) {
    Bytes icon;
    const int box = ICON_CROP_SIZE / size;
    icon.reserve(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < box; ++dy) {
                    const int row = CROP_Y + y * box + dy;
                    for (int dx = 0; dx < box; ++dx) {
                        const int column = CROP_X + x * box + dx;
                        sum += tintedTitle[(static_cast<size_t>(row) * SCREEN_WIDTH + column) * 3 +
                                           channel];
                    }
                }
                icon.push_back(static_cast<uint8_t>((sum + box * box / 2) / (box * box)));
            }
        }
    }
    return icon;
}

// Each pixel of a small icon as a factor x factor block: sharp, as the
// picture is drawn on the screen.
Bytes enlarged(const Bytes& icon, int size, int factor) {
    const int large = size * factor;
    Bytes out(static_cast<size_t>(large) * large * 3);
    for (int y = 0; y < large; ++y) {
        for (int x = 0; x < large; ++x) {
            const size_t from = (static_cast<size_t>(y / factor) * size + x / factor) * 3;
            const size_t to = (static_cast<size_t>(y) * large + x) * 3;
            for (int channel = 0; channel < 3; ++channel)
                out[to + channel] = icon[from + channel];
        }
    }
    return out;
}

}  // namespace

Bytes paintIcon(const Bytes& tintedTitle, int size) {
    if (size <= 0) return {};
    if (ICON_CROP_SIZE % size == 0) return averagedIcon(tintedTitle, size);
    for (int base = ICON_CROP_SIZE; base >= 1; base /= 2) {
        if (size % base == 0) return enlarged(averagedIcon(tintedTitle, base), base, size / base);
    }
    return {};
}
