// Writes a C++ header with the size and FNV-1a digest of the native build's
// floop.xm, which the music the page composes must equal byte for byte.
//   node native_music.mjs floop.xm native_music.h
import fs from 'node:fs';
import path from 'node:path';

const [input, output] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const MASK = (1n << 64n) - 1n, PRIME = 0x100000001b3n;
let hash = 0xcbf29ce484222325n;
for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * PRIME) & MASK;
fs.mkdirSync(path.dirname(output), {recursive: true});
fs.writeFileSync(output, `// Written by native_music.mjs from the native build's floop.xm.
#pragma once
#include <cstddef>
#include <cstdint>
constexpr size_t NATIVE_MUSIC_BYTES = ${bytes.length};
constexpr uint64_t NATIVE_MUSIC_HASH = 0x${hash.toString(16).padStart(16, '0')}ull;
`);
