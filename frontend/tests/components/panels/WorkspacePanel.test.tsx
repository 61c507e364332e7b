import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { WorkspacePanel, RESPONSE_RENDER_FAILURE } from '../../../components/panels/WorkspacePanel';
import { installDomStubs } from '../app/domStubs';
import { renderWithStore } from '../app/renderWithStore';

type Result = { body: string; metadata: { status: number; time_ms: number; headers: Record<string, string>; size_bytes: number } } | null;
let report: (r: Result) => void = () => {};
let sending: (on: boolean, request: { url: string }) => void = () => {};
// The responses the viewer was handed while it showed the loading view.
const heldWhileLoading: Result[] = [];

vi.mock('../../../components/request/RequestPanel', () => ({
  RequestPanel: (props: { className?: string; onResponse: (r: Result) => void; onSendingChange: (on: boolean, request: { url: string }) => void }) => {
    report = props.onResponse;
    sending = props.onSendingChange;
    return <div className={props.className} data-testid="request-panel" />;
  },
}));

vi.mock('../../../components/panels/ResponseViewer', () => ({
  ResponseViewer: (props: { response: Result; className?: string; loading?: boolean; request?: { url: string } }) => {
    if (props.response?.body === 'MALFORMED') throw new Error('cannot render');
    if (props.loading) {
      heldWhileLoading.push(props.response);
      return <div className={props.className} data-testid="response-viewer">loading</div>;
    }
    return (
      <div className={props.className} data-testid="response-viewer">
        {props.response?.body ?? 'empty'}
        {props.request ? ` from ${props.request.url}` : ''}
      </div>
    );
  },
}));

const result = (status: number, body = 'ok'): Result => ({ body, metadata: { status, time_ms: 1, headers: {}, size_bytes: body.length } });

beforeAll(() => installDomStubs());
beforeEach(() => {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1000 });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: 900 });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const layoutButton = () => document.querySelector('.layout-controls button') as HTMLElement;
const requestContainer = () => document.querySelector('.request-container') as HTMLElement;

describe('WorkspacePanel', () => {
  it('cycles Side by Side -> Top/Bottom -> Tabbed -> Side by Side and keeps the response', () => {
    renderWithStore(<WorkspacePanel className="extra" />);
    expect(document.querySelector('.workspace-panel.extra')).not.toBeNull();
    act(() => report(result(201, 'kept')));
    const labels = [layoutButton().textContent];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(layoutButton());
      labels.push(layoutButton().textContent);
    }
    expect(labels).toEqual(['Side by Side', 'Top/Bottom', 'Tabbed', 'Side by Side']);
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('kept');
  });

  it('colours the status tag by status, as the meta bar does, and empties on a failed send', () => {
    renderWithStore(<WorkspacePanel />);
    const tag = () => document.querySelector('.response-container .panel-header .ant-tag') as HTMLElement;
    for (const [status, look] of [
      [200, 'ant-tag-success'],
      [302, 'ant-tag-processing'],
      [404, 'ant-tag-warning'],
      [500, 'ant-tag-error'],
      [0, 'ant-tag-default'],
    ] as const) {
      act(() => report(result(status)));
      expect(tag()).toHaveTextContent(String(status));
      expect([status, tag().className.includes(look), tag().className.includes('ant-tag-green')]).toEqual([status, true, false]);
    }
    act(() => report(null));
    expect(document.querySelector('.response-container .ant-tag')).toBeNull();
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('empty');
  });

  it('draws a response the moment it arrives, ahead of work the send queued meanwhile', async () => {
    renderWithStore(<WorkspacePanel />);
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const before = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
    // As in the app: the answer comes in a task of its own, outside any test helper that would draw it.
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      const shown = await new Promise<string>((resolve) =>
        setTimeout(() => {
          act(() => sending(true, { url: 'https://a.test/' }));
          report(result(200, 'arrived'));
          resolve(screen.getByTestId('response-viewer').textContent ?? '');
        }, 0),
      );
      expect(shown).toBe('arrived from https://a.test/');
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = before;
    }
  });

  it('shows the loading view while sending and pairs each response with the request it came from', () => {
    renderWithStore(<WorkspacePanel />);
    act(() => sending(true, { url: 'https://first.test/' }));
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('loading');
    act(() => report(result(200, 'one')));
    act(() => sending(false, { url: 'https://first.test/' }));
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('one from https://first.test/');
    // A send refused after it started (an unresolved variable) ends without an answer: the old pair stays.
    act(() => sending(true, { url: 'https://second.test/{{missing}}' }));
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('loading');
    act(() => sending(false, { url: 'https://second.test/{{missing}}' }));
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('one from https://first.test/');
  });

  it('hands the viewer no response while a request is out, and keeps the status in the tab label', () => {
    // An earlier render holding the old response kept it (a large body) alive after the next one replaced it.
    heldWhileLoading.length = 0;
    renderWithStore(<WorkspacePanel />);
    act(() => report(result(404, 'old')));
    act(() => sending(true, { url: 'https://a.test/' }));
    expect(heldWhileLoading).toEqual([null]);
    // On tabs, the label of the response's tab.
    fireEvent.click(layoutButton());
    fireEvent.click(layoutButton());
    expect(document.querySelector('.ant-tabs-tab .ant-tag')).toHaveTextContent('404');
    act(() => report(result(200, 'new')));
    act(() => sending(false, { url: 'https://a.test/' }));
    expect(document.querySelector('.ant-tabs-tab .ant-tag')).toHaveTextContent('200');
  });

  it('contains a viewer failure and recovers on the next response', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderWithStore(<WorkspacePanel />);
    act(() => report(result(200, 'MALFORMED')));
    expect(screen.getByText(RESPONSE_RENDER_FAILURE)).toBeInTheDocument();
    expect(screen.getByTestId('request-panel')).toHaveClass('request-section');
    act(() => report(result(200, 'fine')));
    expect(screen.getByTestId('response-viewer')).toHaveTextContent('fine');
  });

  it('drags the side-by-side border only within (200, width - 200)', () => {
    renderWithStore(<WorkspacePanel />);
    // Half of the panel until it is dragged or the panel changes.
    expect(requestContainer().style.width).toBe('50%');
    const strip = screen.getByTestId('horizontal-resizer');
    const widths: string[] = [];
    fireEvent.mouseDown(strip, { clientX: 500 });
    for (const x of [200, 201, 800, 799]) {
      fireEvent.mouseMove(document, { clientX: x });
      widths.push(requestContainer().style.width);
    }
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, { clientX: 300 });
    expect(widths).toEqual(['500px', '201px', '201px', '799px']);
    expect(requestContainer().style.width).toBe('799px');
  });

  it('drags the top/bottom border only within (100, height - 200)', () => {
    renderWithStore(<WorkspacePanel />);
    fireEvent.click(layoutButton());
    const response = () => (document.querySelector('.response-container') as HTMLElement).style.height;
    expect(response()).toBe('360px');
    fireEvent.mouseDown(screen.getByTestId('vertical-resizer'), { clientY: 500 });
    const heights: string[] = [];
    // height = 360 - (y - 500)
    for (const h of [100, 101, 700, 699]) {
      fireEvent.mouseMove(document, { clientY: 500 - (h - 360) });
      heights.push(response());
    }
    fireEvent.mouseUp(document);
    expect(heights).toEqual(['360px', '101px', '101px', '699px']);
  });

  it('splits, drags and narrows by the panel\'s own width, not the window\'s', () => {
    // The sidebar takes 300 of the 1000 pixels: the panel is 700 wide.
    let panel = 700;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const width = this.classList.contains('workspace-panel') ? panel : 0;
      return { width, height: 0, top: 0, left: 0, right: width, bottom: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    renderWithStore(<WorkspacePanel />);
    expect(requestContainer().style.width).toBe('50%');
    fireEvent.mouseDown(screen.getByTestId('horizontal-resizer'), { clientX: 350 });
    const widths: string[] = [];
    for (const x of [500, 499]) {
      fireEvent.mouseMove(document, { clientX: x });
      widths.push(requestContainer().style.width);
    }
    fireEvent.mouseUp(document);
    expect(widths).toEqual(['350px', '499px']);
    // The sidebar widens to 600: the panel is 600 wide, the request pane at most half of it.
    panel = 600;
    act(() => window.dispatchEvent(new Event('resize')));
    expect(requestContainer().style.width).toBe('300px');
  });

  it('draws the first split without measuring the page', () => {
    // A measurement while the first screen is drawn forces a layout of the whole page and a second
    // render of both panes before anything is shown.
    const measure = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect');
    renderWithStore(<WorkspacePanel />);
    const measured = measure.mock.contexts.map((el) => (el as HTMLElement).className).filter((c) => /workspace-panel|request-container/.test(c));
    expect(measured).toEqual([]);
    expect(requestContainer().style.width).toBe('50%');
  });

  it('keeps an untouched split where it was when the window first widens, without animating it back', () => {
    renderWithStore(<WorkspacePanel />);
    act(() => {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1600 });
      window.dispatchEvent(new Event('resize'));
    });
    // Half of the 1000 pixels it was laid out in, and the width animation is back for what follows.
    expect(requestContainer().style.width).toBe('500px');
    expect(requestContainer().style.transition).toBe('width 0.2s');
  });

  it('narrows the request pane when the window shrinks, never widens it', () => {
    renderWithStore(<WorkspacePanel />);
    const resize = (w: number) =>
      act(() => {
        Object.defineProperty(window, 'innerWidth', { configurable: true, value: w });
        window.dispatchEvent(new Event('resize'));
      });
    resize(800);
    expect(requestContainer().style.width).toBe('400px');
    resize(1600);
    expect(requestContainer().style.width).toBe('400px');
  });
});
