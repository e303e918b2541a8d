// The channel table and sample selection.
#include "music/channel.h"

Channel channels[MAX_CHANNELS];

void resetChannels(int32_t channelCount) {
    if (channelCount > MAX_CHANNELS) channelCount = MAX_CHANNELS;
    for (int32_t i = 0; i < channelCount; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
        channels[i].voiceIndex = i;
    }
}

SampleSelection selectSample(const Song* song, const Channel* channel) {
    const SampleSelection none = {&emptyInstrument, &emptySample};
    if (song == nullptr || channel == nullptr || song->instruments == nullptr) return none;
    if (channel->instrumentIndex >= song->instrumentCount) return none;
    Instrument* instrument = &song->instruments[channel->instrumentIndex];
    // A cell note above 96 leaves a note index past the map; it selects no
    // sample rather than reading beyond the map.
    if (channel->noteIndex >= NOTE_COUNT) return {instrument, &emptySample};
    const uint8_t slot = instrument->sampleMap[channel->noteIndex];
    if (slot >= MAX_INSTRUMENT_SAMPLES || instrument->samples[slot] == nullptr) {
        return {instrument, &emptySample};
    }
    return {instrument, instrument->samples[slot]};
}
