// Request composer: method, URL, parameters and the tabs for the stored request.
export function RequestPanel() {
  return <div className="request-panel" />;
}

export default RequestPanel;
