// Writes a C++ header with the size and FNV-1a digest of a file of the native
// build, which what the page makes or receives must equal byte for byte (the
// composed music, the unpacked artwork).
//   node native_digest.mjs FILE HEADER NAME   (NAME_BYTES, NAME_HASH)
import fs from 'node:fs';
import path from 'node:path';

const [input, output, name] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const MASK = (1n << 64n) - 1n, PRIME = 0x100000001b3n;
let hash = 0xcbf29ce484222325n;
for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * PRIME) & MASK;
fs.mkdirSync(path.dirname(output), {recursive: true});
fs.writeFileSync(output, `// Written by native_digest.mjs from the native build's ${path.basename(input)}.
#pragma once
#include <cstddef>
#include <cstdint>
constexpr size_t ${name}_BYTES = ${bytes.length};
constexpr uint64_t ${name}_HASH = 0x${hash.toString(16).padStart(16, '0')}ull;
`);
