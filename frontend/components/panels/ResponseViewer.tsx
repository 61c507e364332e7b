// The response pane: meta bar, actions, and the Pretty / Raw / Headers / Info tabs. Only the
// active tab is mounted, so a large body lives once in the page (in the response itself) and once
// in the one editor showing it. The viewer does not subscribe to the edited request: the parts
// that follow it (cURL, request details) read it themselves, so typing in the request editor
// never re-renders the body views.
//
// The first screen shows no response: what is drawn for one (ResponseContent.tsx, with the tree,
// the editor, the Info tab's table and the dialogs) is loaded once that screen has been drawn, so
// start-up neither loads nor runs its code. A response that comes before it has loaded shows the
// spinner until it has.
import { memo, useEffect, useMemo, useState } from 'react';
import { Spin, Typography } from 'antd';
import type { Request } from '../../store/records';
import { detectContent, type ResponseTab, type ViewedResponse } from './responseView';
import { useDarkTheme } from './useDarkTheme';

export interface ResponseViewerProps {
  response: ViewedResponse | null;
  loading?: boolean;
  className?: string;
  /** The request this response came from; without it the cURL and request details follow the editor. */
  request?: Request;
}

type ContentModule = typeof import('./ResponseContent');
let contentModule: ContentModule | null = null;
let contentLoad: Promise<ContentModule> | null = null;

/** Loads what is drawn for a response (once); from then on it is drawn at once. */
export function loadResponseContent(): Promise<ContentModule> {
  contentLoad ??= import('./ResponseContent').then(
    (m) => (contentModule = m),
    (error: unknown) => {
      contentLoad = null; // tried again by the next response
      throw error;
    },
  );
  return contentLoad;
}

function Waiting({ rootClass }: { rootClass: string }) {
  return (
    <div className={`${rootClass} response-loading`}>
      <Spin tip="Loading response...">
        <div style={{ minHeight: 120 }} />
      </Spin>
    </div>
  );
}

function ResponseViewerComponent({ response, loading = false, className, request: sent }: ResponseViewerProps) {
  const dark = useDarkTheme();
  const editorTheme = dark ? 'vs-dark' : 'vs-light';
  const detected = useMemo(() => (response ? detectContent(response) : null), [response]);
  // The tab chosen for the response shown; a new response brings its own choice. The choice is
  // dropped with its response rather than kept beside the next one, which would keep that
  // response (its body) alive until the next choice.
  const [chosen, setChosen] = useState<ResponseTab | null>(null);
  const [chosenFor, setChosenFor] = useState(response);
  if (chosenFor !== response) {
    setChosenFor(response);
    setChosen(null);
  }
  const tab: ResponseTab = (chosenFor === response ? chosen : null) ?? detected?.tab ?? 'raw';
  const [curlOpen, setCurlOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const [compareOpen, setCompareOpen] = useState(false);

  const rootClass = ['response-viewer', className].filter(Boolean).join(' ');

  // Mounted with the first screen: what a response needs is loaded once that screen is drawn
  // (frame callbacks run before the frame is drawn; a task queued from one runs after it).
  useEffect(() => {
    const frame = requestAnimationFrame(() => setTimeout(() => void loadResponseContent().catch(() => {}), 0));
    return () => cancelAnimationFrame(frame);
  }, []);
  const [, contentLoaded] = useState(0);
  const [loadError, setLoadError] = useState<unknown>(null);
  const waitingForContent = !!detected && !contentModule;
  useEffect(() => {
    if (!waitingForContent) return;
    let live = true;
    loadResponseContent().then(
      () => live && contentLoaded((n) => n + 1),
      (error: unknown) => live && setLoadError(error),
    );
    return () => {
      live = false;
    };
  }, [waitingForContent]);
  // Shown by the error boundary around the viewer, as a failed drawing of the response is.
  if (loadError) throw loadError;

  if (loading) return <Waiting rootClass={rootClass} />;

  if (!response || !detected) {
    return (
      <div className={`${rootClass} response-empty`}>
        <div style={{ textAlign: 'center', padding: 40 }}>
          <Typography.Text strong>Send a request to see the response</Typography.Text>
          <br />
          <Typography.Text type="secondary">Configure your request in the Request tab, then click the Send button</Typography.Text>
        </div>
      </div>
    );
  }

  const props = {
    response,
    detected,
    tab,
    // The setter itself: a function made here would hold this render's variables, the body among them.
    onTab: setChosen,
    rootClass,
    editorTheme,
    sent,
    curlOpen,
    setCurlOpen,
    saveOpen,
    setSaveOpen,
    compareOpen,
    setCompareOpen,
  };
  if (!contentModule) return <Waiting rootClass={rootClass} />;
  const { ResponseContent } = contentModule;
  return <ResponseContent {...props} />;
}

/** Memoised: the workspace panel re-renders on layout changes; the body views need not. */
export const ResponseViewer = memo(ResponseViewerComponent);
export default ResponseViewer;
