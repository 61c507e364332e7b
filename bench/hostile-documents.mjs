// Hostile documents shared by the import benchmarks and the hostile-input probe.

/** A YAML document whose aliases nest `levels` deep, ten to a level: tiny on disk, 10^levels when expanded. */
export function aliasBomb(levels) {
  const lines = ['openapi: "3.0.0"', 'info: {title: Bomb}', 'a0: &a0 [x, x, x, x, x, x, x, x, x, x]'];
  for (let i = 1; i < levels; i++) lines.push(`a${i}: &a${i} [${Array(10).fill(`*a${i - 1}`).join(', ')}]`);
  lines.push('paths:', '  /a:', '    get:', `      x: *a${levels - 1}`);
  return lines.join('\n');
}
