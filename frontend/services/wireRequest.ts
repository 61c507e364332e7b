// The wire builder is pure, so it lives with the formats (which may not reach services); the
// send pipeline, the preview and the cURL generator all take their request from it.
export * from '../formats/wireRequest';
