// 32-bit float WAV files as `tobrin render` writes them: mono, at the machine's rate,
// the machine's samples scaled by 2^-15 (exact: a power of two).

export function floatWavBytes(samples, sampleRate) {
  const dataBytes = samples.length * 4;
  const bytes = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(bytes);
  const tag = (at, text) => { for (let i = 0; i < 4; ++i) view.setUint8(at + i, text.charCodeAt(i)); };
  tag(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 3, true);  // IEEE float
  view.setUint16(22, 1, true);  // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 4, true);
  view.setUint16(32, 4, true);
  view.setUint16(34, 32, true);
  tag(36, 'data');
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; ++i) view.setFloat32(44 + 4 * i, samples[i] / 32768, true);
  return new Uint8Array(bytes);
}
