// A team's stored collection, as the storage and memory benchmarks seed it: 40 folders of 50
// requests, each with headers, params and a JSON body of about 2 KB.

function teamRequest(n, resource) {
  return {
    id: `req-${n}`,
    method: ['GET', 'POST', 'PUT', 'DELETE', 'PATCH'][n % 5],
    url: `{{base}}/${resource}/${n}/items?page=1&per_page=30`,
    headers: [
      { key: 'Accept', value: 'application/json', enabled: true },
      { key: 'Authorization', value: 'Bearer {{token}}', enabled: true },
    ],
    params: [
      { key: 'page', value: '1', enabled: true },
      { key: 'per_page', value: '30', enabled: true },
    ],
    bodyType: 'json',
    body: { json: JSON.stringify({ name: `item ${n}`, description: 'lorem ipsum dolor sit amet, '.repeat(60), tags: ['a', 'b'] }, null, 2), formData: [], urlencoded: [], raw: '', binaryPath: '' },
    auth: { type: 'none' },
  };
}

export function teamCollection(c) {
  const folders = [];
  let n = c * 100000;
  for (let f = 0; f < 40; f++) {
    const items = [];
    for (let i = 0; i < 50; i++, n++) items.push({ id: `item-${n}`, name: `Request ${n}`, request: teamRequest(n, `res${f}`) });
    folders.push({ id: `folder-${c}-${f}`, name: `Folder ${f}`, description: '', items });
  }
  return { id: `col-${c}`, name: `Team ${c + 1}`, description: '', items: folders };
}
