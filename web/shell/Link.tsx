import type { AnchorHTMLAttributes, MouseEvent } from 'react';
import { useRouter } from './RouterProvider';

/** Whether a link to the target marks the current page ("/dashboard" only matches itself). */
export function isCurrent(path: string, target: string): boolean {
  const bare = target.split('?')[0] ?? target;
  if (path === bare) return true;
  return bare !== '/dashboard' && path.startsWith(`${bare}/`);
}

export interface LinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href'> {
  to: string;
  /** Match only the exact path (items such as "Home" on "/me"). */
  exact?: boolean;
}

/** A normal link whose plain primary click navigates inside the app. */
export function Link({ to, exact = false, onClick, children, ...rest }: LinkProps) {
  const router = useRouter();
  const current = exact ? router.path === (to.split('?')[0] ?? to) : isCurrent(router.path, to);
  const handle = (e: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(e);
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    router.navigate(to);
  };
  return (
    <a {...rest} href={to} onClick={handle} aria-current={current ? 'page' : undefined}>
      {children}
    </a>
  );
}
