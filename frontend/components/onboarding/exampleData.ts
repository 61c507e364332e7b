// The example collection and environment that "Explore Examples" loads: twelve requests against two
// public test services, their base URLs kept in an environment so the placeholders show at work.

import { createRequest, type BodyType, type Collection, type Environment, type FormField, type HttpMethod, type KeyValue, type Request } from '../../store/records';

export interface ExampleBodyParts {
  json?: string;
  formData?: FormField[];
  urlencoded?: KeyValue[];
  raw?: string;
  binaryPath?: string;
}

export function createExampleRequest(
  id: string,
  method: HttpMethod,
  url: string,
  body: ExampleBodyParts = {},
  bodyType: BodyType = 'none',
): Request {
  const request = createRequest({ id, method, url, bodyType });
  request.body = { ...request.body, ...body };
  return request;
}

export const EXAMPLE_COLLECTION_ID = 'example-collection-korvanex';
export const EXAMPLE_ENVIRONMENT_ID = 'example-env-korvanex';
export const EXAMPLE_FIRST_REQUEST_ID = 'req-jp-get-posts';
export const EXAMPLE_FIRST_REQUEST_NAME = 'Get All Posts';

export const JSONPLACEHOLDER_URL = 'https://jsonplaceholder.typicode.com';
export const HTTPBIN_URL = 'https://httpbin.org';

const json = (value: object) => JSON.stringify(value, null, 2);

function item(id: string, name: string, method: HttpMethod, url: string, body?: string) {
  return {
    id,
    name,
    request: body === undefined ? createExampleRequest(`${id}-inner`, method, url) : createExampleRequest(`${id}-inner`, method, url, { json: body }, 'json'),
  };
}

export const EXAMPLE_COLLECTION: Collection = {
  id: EXAMPLE_COLLECTION_ID,
  name: 'Example Collection',
  description: 'Sample requests using public APIs to help you get started with Korvanex.',
  items: [
    {
      id: 'folder-jsonplaceholder',
      name: 'JSONPlaceholder',
      description: 'Free fake REST API for testing and prototyping',
      items: [
        item(EXAMPLE_FIRST_REQUEST_ID, EXAMPLE_FIRST_REQUEST_NAME, 'GET', '{{jsonplaceholder_url}}/posts'),
        item('req-jp-get-post', 'Get Single Post', 'GET', '{{jsonplaceholder_url}}/posts/1'),
        item(
          'req-jp-create-post',
          'Create Post',
          'POST',
          '{{jsonplaceholder_url}}/posts',
          json({ title: 'My New Post', body: 'This is the content of my post.', userId: 1 }),
        ),
        item(
          'req-jp-update-post',
          'Update Post',
          'PUT',
          '{{jsonplaceholder_url}}/posts/1',
          json({ id: 1, title: 'Updated Post Title', body: 'Updated content.', userId: 1 }),
        ),
        item('req-jp-delete-post', 'Delete Post', 'DELETE', '{{jsonplaceholder_url}}/posts/1'),
        item('req-jp-get-comments', 'Get Post Comments', 'GET', '{{jsonplaceholder_url}}/posts/1/comments'),
      ],
    },
    {
      id: 'folder-httpbin',
      name: 'HTTPBin',
      description: 'HTTP request & response service for testing',
      items: [
        item('req-hb-get', 'Test GET', 'GET', '{{httpbin_url}}/get'),
        item('req-hb-post', 'Test POST', 'POST', '{{httpbin_url}}/post', json({ message: 'Hello from Korvanex!', sentFrom: 'Korvanex example collection' })),
        item('req-hb-headers', 'Inspect Headers', 'GET', '{{httpbin_url}}/headers'),
        item('req-hb-status', 'Test Status Code', 'GET', '{{httpbin_url}}/status/200'),
        item('req-hb-delay', 'Test Delay (2s)', 'GET', '{{httpbin_url}}/delay/2'),
        item('req-hb-ip', 'Get IP Address', 'GET', '{{httpbin_url}}/ip'),
      ],
    },
  ],
};

export const EXAMPLE_ENVIRONMENTS: Environment[] = [
  {
    id: EXAMPLE_ENVIRONMENT_ID,
    name: 'Example Environment',
    variables: { jsonplaceholder_url: JSONPLACEHOLDER_URL, httpbin_url: HTTPBIN_URL },
  },
];
