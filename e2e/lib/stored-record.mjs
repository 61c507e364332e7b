// The app's stored page state, whatever its layout: one text holding each slice as a JSON text, or
// a manifest whose slices live in parts under keys of their own. `get(key)` answers a stored text
// or null.

function setAt(root, at, value) {
  if (at.length === 0) return value;
  let node = root;
  for (const step of at.slice(0, -1)) node = node[step];
  node[at[at.length - 1]] = value;
  return root;
}

/**
 * The slices as objects (null when nothing is stored). Read from outside while the app writes, a
 * part may be replaced between reading the manifest and reading the part: then it is read again.
 */
export async function readStoredRecord(get, key = 'persist:root', attempts = 20) {
  for (let i = 1; ; i++) {
    try {
      return await readOnce(get, key);
    } catch (err) {
      if (i >= attempts || !String(err?.message).startsWith('stored part')) throw err;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

async function readOnce(get, key) {
  const text = await get(key);
  if (text == null) return null;
  const outer = JSON.parse(text);
  if (outer.kvxLayout === undefined) {
    return Object.fromEntries(Object.entries(outer).map(([k, v]) => [k, JSON.parse(v)]));
  }
  const part = async (k) => {
    const t = await get(k);
    if (t == null) throw new Error(`stored part ${k} is missing`);
    return JSON.parse(t);
  };
  const build = async (node) => {
    let root = node.v;
    for (const ref of node.r) {
      let value;
      if (ref.part) value = await build(await part(ref.part));
      else value = (await Promise.all(ref.runs.map(async (k) => build(await part(k))))).flat();
      root = setAt(root, ref.at, value);
    }
    return root;
  };
  return build(outer);
}
