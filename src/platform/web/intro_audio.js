// The sound worklet of the web edition: plays the blocks of stereo floats the
// page posts to it, in order, silence when none is waiting, and posts back
// how many frames it has played so far (every block's worth), which is the
// sound device's position. Loaded by the page into its audio context.
'use strict';

const REPORT_FRAMES = 1024;

class IntroSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];  // [left, right] pairs of equal length
    this.offset = 0;   // frames of blocks[0] already played
    this.played = 0;   // frames played since the start, from the posted blocks
    this.reported = 0;
    this.port.onmessage = event => this.blocks.push(event.data);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0].length > 1 ? outputs[0] : [outputs[0][0], outputs[0][0]];
    let done = 0;
    while (done < left.length && this.blocks.length > 0) {
      const [blockLeft, blockRight] = this.blocks[0];
      const count = Math.min(left.length - done, blockLeft.length - this.offset);
      left.set(blockLeft.subarray(this.offset, this.offset + count), done);
      right.set(blockRight.subarray(this.offset, this.offset + count), done);
      done += count;
      this.offset += count;
      if (this.offset === blockLeft.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    left.fill(0, done);
    if (right !== left) right.fill(0, done);
    this.played += done;
    if (this.played - this.reported >= REPORT_FRAMES) {
      this.reported = this.played;
      this.port.postMessage(this.played);
    }
    return true;
  }
}

registerProcessor('intro-sound', IntroSound);
