<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>AllowFirewallWidget</name>
        <message>
            <source>Allow Parcelora through Windows Firewall.</source>
            <translation>Windows ファイアウォールで Parcelora を許可します。</translation>
        </message>
        <message>
            <source>(This will boost your transferring speed when a p2p connection is available. You can still use Parcelora without allowing this.)</source>
            <translation>（P2P 接続が可能な場合、転送速度が向上します。許可しなくても Parcelora はご利用いただけます。）</translation>
        </message>
        <message>
            <source>Don&apos;t show me this again</source>
            <translation>今後表示しない</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>はい</translation>
        </message>
        <message>
            <source>No</source>
            <translation>いいえ</translation>
        </message>
    </context>
    <context>
        <name>AuthDialog</name>
        <message>
            <source>Proxy Auth Description</source>
            <translation>プロキシサーバーが認証を求めています。プロキシのユーザー名とパスワードを入力してください。</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>送信</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
    </context>
    <context>
        <name>CustomPopUpWidget</name>
        <message>
            <source>Yes</source>
            <translation>はい</translation>
        </message>
        <message>
            <source>No</source>
            <translation>いいえ</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
    </context>
    <context>
        <name>DeleteUserWidget</name>
        <message>
            <source>Delete Your Account</source>
            <translation>アカウントの削除</translation>
        </message>
        <message>
            <source>You really don&apos;t want to use this great ID anymore? This makes us sad but we&apos;ll hold back the tears and help.

If you terminate this account, all of the information listed below will be deleted and will be unrecoverable from this point forward.</source>
            <translation>本当にこの素敵なIDをもう使わないのですか？残念ですが、涙をこらえてお手伝いします。

このアカウントを解約すると、以下の情報はすべて削除され、今後復元することはできません。</translation>
        </message>
        <message>
            <source>Delete List</source>
            <translation>削除される情報</translation>
        </message>
        <message>
            <source>- My Profile(Email Address, Profile Picture)</source>
            <translation>- マイプロフィール（メールアドレス、プロフィール写真）</translation>
        </message>
        <message>
            <source>- My Device List</source>
            <translation>- マイデバイスリスト</translation>
        </message>
        <message>
            <source>Please Enter Your Password To Confirm</source>
            <translation>確認のためパスワードを入力してください</translation>
        </message>
        <message>
            <source>Original Password</source>
            <translation>現在のパスワード</translation>
        </message>
        <message>
            <source>Confirm</source>
            <translation>確認</translation>
        </message>
        <message>
            <source>Input Incorrect Password</source>
            <translation>パスワードが正しくありません</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>ネットワークエラー</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>不明なエラー</translation>
        </message>
    </context>
    <context>
        <name>FileStatItem</name>
        <message>
            <source>Canceled</source>
            <translation>キャンセル済み</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>失敗</translation>
        </message>
        <message>
            <source>File Does Not Exist</source>
            <translation>ファイルが存在しません</translation>
        </message>
    </context>
    <context>
        <name>LoginPopUpWidget</name>
        <message>
            <source>Email Address</source>
            <translation>メールアドレス</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Remember Account</source>
            <translation>アカウントを記憶する</translation>
        </message>
        <message>
            <source>By Signing Up, You Agree To the</source>
            <translation>登録すると、以下に同意したものとみなされます</translation>
        </message>
        <message>
            <source>Terms Of Service &amp; Privacy Policy</source>
            <translation>利用規約とプライバシーポリシー</translation>
        </message>
        <message>
            <source>Login</source>
            <translation>ログイン</translation>
        </message>
        <message>
            <source>Sign Up</source>
            <translation>登録</translation>
        </message>
        <message>
            <source>Forgot Your Password?</source>
            <translation>パスワードをお忘れですか？</translation>
        </message>
        <message>
            <source>Create Account</source>
            <translation>アカウント作成</translation>
        </message>
        <message>
            <source>Enter A Valid Email Format</source>
            <translation>正しいメールアドレスの形式で入力してください</translation>
        </message>
        <message>
            <source>Password Is At Least 8 Characters</source>
            <translation>パスワードは8文字以上です</translation>
        </message>
        <message>
            <source>Your Email Already Exists</source>
            <translation>このメールアドレスは既に登録されています</translation>
        </message>
        <message>
            <source>Invalid User Name</source>
            <translation>無効なユーザー名です</translation>
        </message>
        <message>
            <source>Incorrect Email Or Password</source>
            <translation>メールアドレスまたはパスワードが正しくありません</translation>
        </message>
    </context>
    <context>
        <name>LogoutWidget</name>
        <message>
            <source>Settings</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>Log Out</source>
            <translation>ログアウト</translation>
        </message>
        <message>
            <source>Log In</source>
            <translation>ログイン</translation>
        </message>
    </context>
    <context>
        <name>ProfileThumbWidget</name>
        <message>
            <source>Unsupported File Type</source>
            <translation>サポートされていないファイル形式です</translation>
        </message>
    </context>
    <context>
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>未読メッセージ</translation>
        </message>
    </context>
    <context>
        <name>UpdateChecker</name>
        <message>
            <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
            <translation>新しいバージョンがあります。
アップデートしますか？
「はい」をクリックするとこのプログラムは終了します。</translation>
        </message>
        <message>
            <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
            <translation>送信中のファイルがあります。
アップデートする前に転送をキャンセルしてください。</translation>
        </message>
    </context>
    <context>
        <name>WindowMenuCreator</name>
        <message>
            <source>Window</source>
            <translation>ウインドウ</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>最小化</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>拡大/縮小</translation>
        </message>
        <message>
            <source>Bring All To Front</source>
            <translation>すべてを手前に移動</translation>
        </message>
        <message>
            <source>Parcelora</source>
            <translation>Parcelora</translation>
        </message>
    </context>
</TS>
