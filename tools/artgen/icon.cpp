// The desktop icon: a square of the tinted title around "2001", averaged down
// in whole boxes so every size stays sharp and free of resampling seams.
#include "icon.h"

#include "shared/framebuffer.h"

namespace {

// The square the icon shows: the middle letters of the name, "2001" and the
// word below it.
constexpr int CROP_X = 128;
constexpr int CROP_Y = 24;

}  // namespace

Bytes paintIcon(const Bytes& tintedTitle, int size) {
    Bytes icon;
    if (size <= 0 || ICON_CROP_SIZE % size != 0) return icon;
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
