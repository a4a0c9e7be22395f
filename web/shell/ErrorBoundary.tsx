import { Component, type ReactNode } from 'react';
import { getT } from '../i18n/current';
import { Button } from '../frame/shared/ui/Button';

interface Props {
  /** Moving to another page (a new key) clears the error. */
  resetKey: string;
  children: ReactNode;
}

interface State {
  error: unknown;
  key: string;
}

/** Keeps a page that throws from taking the shell down with it. */
export class PageErrorBoundary extends Component<Props, State> {
  override state: State = { error: null, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error('unknown') };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey === state.key ? null : { error: null, key: props.resetKey };
  }

  override componentDidCatch(error: unknown): void {
    console.error('[screen]', error);
  }

  override render() {
    if (!this.state.error) return this.props.children;
    const t = getT();
    return (
      <div className="vl-page-error" role="alert">
        <h2>{t('appShell.pageError.title')}</h2>
        <p className="vl-muted">{t('appShell.pageError.body')}</p>
        <Button variant="primary" onClick={() => this.setState({ error: null })}>
          {t('appShell.pageError.retry')}
        </Button>
      </div>
    );
  }
}
