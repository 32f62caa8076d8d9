export function WorkspaceShell(props: { token: string; setToken: (token: string) => void }) {
  void props;
  return <div className="app-shell" dir="rtl" />;
}
