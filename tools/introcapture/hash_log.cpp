// introcapture's --hashes log, written with the run hashes every capture shares.
#include "hash_log.h"

#include "shared/framebuffer.h"
#include "shared/run_hashes.h"

// Sound is chained through log.sound, starting here from the FNV basis, so every line's last
// column depends on all the sound logged before it.
bool openHashLog(HashLog& log, const std::string& path) {
    log.sound = FNV_OFFSET_BASIS;
    if (!openOutputFile(log.output, path)) return false;
    return std::fputs("# frame seconds clock row pixels sound-so-far\n", log.output.file) >= 0;
}

bool writeHashLine(HashLog& log, int64_t frame, int32_t fps, float clock, int32_t row,
                   const uint32_t* pixels, const int16_t* sound, uint32_t soundFrames) {
    // Updated before the line is printed, so the line covers its own frame's sound too.
    log.sound = hashSound(log.sound, sound, soundFrames);
    // The cast to double keeps the fraction: frame 90 at 60 fps prints 1.5000.
    return std::fprintf(log.output.file, "%lld %.4f %.4f %d %016llx %016llx\n",
                        static_cast<long long>(frame), static_cast<double>(frame) / fps,
                        static_cast<double>(clock), row,
                        static_cast<unsigned long long>(hashPixels(pixels, PIXEL_COUNT)),
                        static_cast<unsigned long long>(log.sound)) > 0;
}

// closeOutputs calls this even without --hashes, on a zeroed log.
bool closeHashLog(HashLog& log) {
    return closeOutputFile(log.output);
}

void discardHashLog(HashLog& log) {
    discardOutputFile(log.output);
}
