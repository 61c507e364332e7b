// Reads the stored record out of a test's key/value map, whatever its layout: the slices as objects.

interface Ref {
  at: (string | number)[];
  part?: string;
  runs?: string[];
}

function setAt(root: unknown, at: (string | number)[], value: unknown): unknown {
  if (at.length === 0) return value;
  let node = root as Record<string | number, unknown>;
  for (const step of at.slice(0, -1)) node = node[step] as Record<string | number, unknown>;
  node[at[at.length - 1]] = value;
  return root;
}

export function decodeStored(get: (key: string) => string | undefined, key = 'persist:root'): Record<string, unknown> | null {
  const text = get(key);
  if (text === undefined) return null;
  const outer = JSON.parse(text);
  if (outer.kvxLayout === undefined) {
    return Object.fromEntries(Object.entries(outer).map(([k, v]) => [k, JSON.parse(v as string)]));
  }
  const part = (k: string) => {
    const t = get(k);
    if (t === undefined) throw new Error(`missing part ${k}`);
    return JSON.parse(t) as { v: unknown; r: Ref[] };
  };
  const build = (node: { v: unknown; r: Ref[] }): unknown => {
    let root = node.v;
    for (const ref of node.r) {
      const value = ref.part ? build(part(ref.part)) : ref.runs!.flatMap((k) => build(part(k)) as unknown[]);
      root = setAt(root, ref.at, value);
    }
    return root;
  };
  return build(outer) as Record<string, unknown>;
}
