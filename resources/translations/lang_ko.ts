<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
    <context>
        <name>AllowFirewallWidget</name>
        <message>
            <source>Allow Parcelora through Windows Firewall.</source>
            <translation>Windows 방화벽에서 Parcelora를 허용합니다.</translation>
        </message>
        <message>
            <source>(This will boost your transferring speed when a p2p connection is available. You can still use Parcelora without allowing this.)</source>
            <translation>(P2P 연결이 가능할 때 전송 속도가 빨라집니다. 허용하지 않아도 Parcelora를 사용할 수 있습니다.)</translation>
        </message>
        <message>
            <source>Don't show me this again</source>
            <translation>다시 표시하지 않음</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>예</translation>
        </message>
        <message>
            <source>No</source>
            <translation>아니요</translation>
        </message>
    </context>
    <context>
        <name>AuthDialog</name>
        <message>
            <source>Proxy Auth Description</source>
            <translation>프록시 서버가 인증을 요구합니다. 프록시 사용자 이름과 비밀번호를 입력하세요.</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>확인</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
    </context>
    <context>
        <name>BottomBarHistory</name>
        <message>
            <source>Open Folder</source>
            <translation>폴더 열기</translation>
        </message>
        <message>
            <source>Folder Does Not Exist</source>
            <translation>폴더가 존재하지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>BottomBarNotification</name>
        <message>
            <source>Receive</source>
            <translation>받기</translation>
        </message>
        <message>
            <source>Expired</source>
            <translation>만료됨</translation>
        </message>
        <message>
            <source>Exp.%1h %2m</source>
            <translation>만료 %1시간 %2분</translation>
        </message>
        <message>
            <source>Exp.%1Days</source>
            <translation>만료 %1일</translation>
        </message>
    </context>
    <context>
        <name>BottomBarTransTask</name>
        <message>
            <source>Open Folder</source>
            <translation>폴더 열기</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>일시정지</translation>
        </message>
        <message>
            <source>Folder Does Not Exist</source>
            <translation>폴더가 존재하지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>CustomPopUpWidget</name>
        <message>
            <source>Yes</source>
            <translation>예</translation>
        </message>
        <message>
            <source>No</source>
            <translation>아니요</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
    </context>
    <context>
        <name>DeleteUserWidget</name>
        <message>
            <source>Delete Your Account</source>
            <translation>계정 삭제</translation>
        </message>
        <message>
            <source>You really don't want to use this great ID anymore? This makes us sad but we'll hold back the tears and help.

If you terminate this account, all of the information listed below will be deleted and will be unrecoverable from this point forward.</source>
            <translation>정말 이 멋진 ID를 더 이상 사용하지 않으시겠어요? 아쉽지만 눈물을 참고 도와드릴게요.

이 계정을 해지하면 아래에 나열된 모든 정보가 삭제되며 이후에는 복구할 수 없습니다.</translation>
        </message>
        <message>
            <source>Delete List</source>
            <translation>삭제 목록</translation>
        </message>
        <message>
            <source>- My Profile(Email Address, Profile Picture)</source>
            <translation>- 내 프로필(이메일 주소, 프로필 사진)</translation>
        </message>
        <message>
            <source>- My Device List</source>
            <translation>- 내 기기 목록</translation>
        </message>
        <message>
            <source>Please Enter Your Password To Confirm</source>
            <translation>확인을 위해 비밀번호를 입력하세요</translation>
        </message>
        <message>
            <source>Original Password</source>
            <translation>현재 비밀번호</translation>
        </message>
        <message>
            <source>Confirm</source>
            <translation>확인</translation>
        </message>
        <message>
            <source>Input Incorrect Password</source>
            <translation>비밀번호가 올바르지 않습니다</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>네트워크 오류</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
    </context>
    <context>
        <name>FileStatItem</name>
        <message>
            <source>Canceled</source>
            <translation>취소됨</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>실패</translation>
        </message>
        <message>
            <source>File Does Not Exist</source>
            <translation>파일이 존재하지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>LinkSharingTermsDialog</name>
        <message>
            <source>Accept</source>
            <translation>동의</translation>
        </message>
        <message>
            <source>Quorvel Link Sharing Terms</source>
            <translation>Quorvel 링크 공유 약관</translation>
        </message>
    </context>
    <context>
        <name>LinkSharingTermsPrompt</name>
        <message>
            <source>The Terms Of The Share Link Could Not Be Loaded</source>
            <translation>공유 링크 약관을 불러올 수 없습니다</translation>
        </message>
        <message>
            <source>The Terms Were Not Accepted</source>
            <translation>약관에 동의하지 않았습니다</translation>
        </message>
    </context>
    <context>
        <name>LoginPopUpWidget</name>
        <message>
            <source>Email Address</source>
            <translation>이메일 주소</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>비밀번호</translation>
        </message>
        <message>
            <source>Remember Account</source>
            <translation>계정 기억하기</translation>
        </message>
        <message>
            <source>By Signing Up, You Agree To the</source>
            <translation>가입하면 다음에 동의하는 것으로 간주됩니다</translation>
        </message>
        <message>
            <source>Terms Of Service &amp; Privacy Policy</source>
            <translation>서비스 약관 및 개인정보 처리방침</translation>
        </message>
        <message>
            <source>Login</source>
            <translation>로그인</translation>
        </message>
        <message>
            <source>Sign Up</source>
            <translation>가입하기</translation>
        </message>
        <message>
            <source>Forgot Your Password?</source>
            <translation>비밀번호를 잊으셨나요?</translation>
        </message>
        <message>
            <source>Create Account</source>
            <translation>계정 만들기</translation>
        </message>
        <message>
            <source>Enter A Valid Email Format</source>
            <translation>올바른 이메일 형식을 입력하세요</translation>
        </message>
        <message>
            <source>Password Is At Least 8 Characters</source>
            <translation>비밀번호는 8자 이상이어야 합니다</translation>
        </message>
        <message>
            <source>Your Email Already Exists</source>
            <translation>이미 등록된 이메일입니다</translation>
        </message>
        <message>
            <source>Invalid User Name</source>
            <translation>사용할 수 없는 사용자 이름입니다</translation>
        </message>
        <message>
            <source>Incorrect Email Or Password</source>
            <translation>이메일 또는 비밀번호가 올바르지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>LogoutWidget</name>
        <message>
            <source>Settings</source>
            <translation>설정</translation>
        </message>
        <message>
            <source>Log Out</source>
            <translation>로그아웃</translation>
        </message>
        <message>
            <source>Log In</source>
            <translation>로그인</translation>
        </message>
    </context>
    <context>
        <name>MasterHomeItem</name>
        <message>
            <source>SEND</source>
            <translation>보내기</translation>
        </message>
        <message>
            <source>RECEIVE</source>
            <translation>받기</translation>
        </message>
        <message>
            <source>Send to Devices</source>
            <translation>기기로 보내기</translation>
        </message>
    </context>
    <context>
        <name>MasterList</name>
        <message>
            <source>No Recent Device Found.</source>
            <translation>최근 기기가 없습니다.</translation>
        </message>
        <message>
            <source>Send Files now.</source>
            <translation>지금 파일을 보내 보세요.</translation>
        </message>
    </context>
    <context>
        <name>MasterMenu</name>
        <message>
            <source>Send Files</source>
            <translation>파일 보내기</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>삭제</translation>
        </message>
        <message>
            <source>Are You Sure You Want to Remove This Recent Device?</source>
            <translation>이 최근 기기를 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>MiddleBarHistory</name>
        <message>
            <source>Files Have Been Successfully Downloaded To Device</source>
            <translation>파일이 기기에 다운로드되었습니다</translation>
        </message>
        <message>
            <source>6-Digit Key Transferred</source>
            <translation>6자리 키로 전송됨</translation>
        </message>
    </context>
    <context>
        <name>MiddleBarNotification</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>파일 %1개 | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>ProfileThumbWidget</name>
        <message>
            <source>Unsupported File Type</source>
            <translation>지원하지 않는 파일 형식입니다</translation>
        </message>
    </context>
    <context>
        <name>PushCommentWidget</name>
        <message>
            <source>Accept Now Or It Will Expire Soon!</source>
            <translation>지금 받아 주세요. 곧 만료됩니다!</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>알 수 없음</translation>
        </message>
        <message>
            <source>With Comments</source>
            <translation>메시지와 함께</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>보내기</translation>
        </message>
    </context>
    <context>
        <name>ReceiveWidget</name>
        <message>
            <source>Input Key</source>
            <translation>키 입력</translation>
        </message>
        <message>
            <source>Checking The Receiving Folder...</source>
            <translation>받는 폴더를 확인하는 중...</translation>
        </message>
    </context>
    <context>
        <name>ReceivedBar</name>
        <message>
            <source>Received</source>
            <translation>받음</translation>
        </message>
        <message>
            <source>Not Yet Received</source>
            <translation>아직 받지 않음</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>알 수 없음</translation>
        </message>
    </context>
    <context>
        <name>Receiver</name>
        <message>
            <source>A file cut off in this receive will start over next time: %1</source>
            <translation>이번 수신에서 중단된 파일은 다음에 처음부터 다시 받습니다: %1</translation>
        </message>
        <message>
            <source>Invalid Key</source>
            <translation>잘못된 키입니다</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>네트워크 오류</translation>
        </message>
        <message>
            <source>Unknown Device</source>
            <translation>알 수 없는 기기</translation>
        </message>
        <message>
            <source>The Receiving Folder Cannot Be Created Or Written To</source>
            <translation>받을 폴더를 만들거나 쓸 수 없습니다</translation>
        </message>
        <message>
            <source>Upload Incomplete, Ask Other Party to Reupload</source>
            <translation>업로드가 완료되지 않았습니다. 상대방에게 다시 업로드를 요청하세요</translation>
        </message>
        <message>
            <source>error writing transfer information</source>
            <translation>전송 정보를 저장하지 못했습니다</translation>
        </message>
    </context>
    <context>
        <name>RecvFolderChecker</name>
        <message>
            <source>No Receiving Path Selected.
Please Select A Folder.</source>
            <translation>받을 폴더가 선택되지 않았습니다.
폴더를 선택하세요.</translation>
        </message>
        <message>
            <source>Open Directory</source>
            <translation>폴더 열기</translation>
        </message>
        <message>
            <source>Folder Is Unavailable For Use</source>
            <translation>사용할 수 없는 폴더입니다</translation>
        </message>
        <message>
            <source>The Receiving Folder Cannot Be Written To (%1)</source>
            <translation>받을 폴더에 쓸 수 없습니다 (%1)</translation>
        </message>
        <message>
            <source>Read-only file system</source>
            <translation>읽기 전용 파일 시스템</translation>
        </message>
        <message>
            <source>Permission denied</source>
            <translation>권한이 없습니다</translation>
        </message>
    </context>
    <context>
        <name>ResumeBar</name>
        <message>
            <source>Reupload</source>
            <translation>다시 업로드</translation>
        </message>
        <message>
            <source>Resend</source>
            <translation>다시 보내기</translation>
        </message>
        <message>
            <source>Resume</source>
            <translation>이어받기</translation>
        </message>
        <message>
            <source>No File Information To Resend</source>
            <translation>다시 보낼 파일 정보가 없습니다</translation>
        </message>
        <message>
            <source>The Action Can't Be Completed Because The Files Are Deleted Or Changed.</source>
            <translation>파일이 삭제되었거나 변경되어 작업을 완료할 수 없습니다.</translation>
        </message>
        <message>
            <source>No Key To Resume</source>
            <translation>이어서 진행할 키가 없습니다</translation>
        </message>
        <message>
            <source>No key to resume</source>
            <translation>이어받을 키가 없습니다</translation>
        </message>
    </context>
    <context>
        <name>RoomBottomBar</name>
        <message>
            <source>Click Here Or Drag &amp; Drop To Send Files</source>
            <translation>여기를 클릭하거나 파일을 끌어다 놓아 보내세요</translation>
        </message>
    </context>
    <context>
        <name>RoomTopBar</name>
        <message>
            <source>Share For 24hrs</source>
            <translation>24시간 공유</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete All History?</source>
            <translation>모든 기록을 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>SafeAppCloser</name>
        <message>
            <source>Are You Sure You Want To Cancel The Transfer?</source>
            <translation>전송을 취소하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>SelectProfileThumbWidget</name>
        <message>
            <source>Edit Profile Picture</source>
            <translation>프로필 사진 편집</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>저장</translation>
        </message>
    </context>
    <context>
        <name>Send24LinkURL</name>
        <message>
            <source>The Key Has Been Copied To Clipboard!</source>
            <translation>키가 클립보드에 복사되었습니다!</translation>
        </message>
        <message>
            <source>The Key Is Expired</source>
            <translation>키가 만료되었습니다</translation>
        </message>
    </context>
    <context>
        <name>SendEmptyListView</name>
        <message>
            <source>&lt;font color="#C6C6C6"&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
            <translation>&lt;font color="#C6C6C6"&gt;여기를 클릭하거나 끌어다 놓아&lt;br&gt;파일을 보내세요&lt;/font&gt;</translation>
        </message>
    </context>
    <context>
        <name>SendFileAdder</name>
        <message>
            <source>%1 is not a file or directory type</source>
            <translation>%1 은(는) 파일이나 폴더가 아닙니다</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>보낼 파일이 없습니다</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>최대 전송 크기는 20GB입니다</translation>
        </message>
        <message>
            <source>Accept Now Or It Will Expire soon!</source>
            <translation>지금 받지 않으면 곧 만료됩니다!</translation>
        </message>
    </context>
    <context>
        <name>SendFileListUnit</name>
        <message>
            <source>Files</source>
            <translation>파일</translation>
        </message>
        <message>
            <source>Folder</source>
            <translation>폴더</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>초기화</translation>
        </message>
        <message>
            <source>%1 is not a file or directory type</source>
            <translation>%1은(는) 파일이나 폴더가 아닙니다</translation>
        </message>
    </context>
    <context>
        <name>SendFileWidget</name>
        <message>
            <source>Accept Now Or It Will Expire Soon!</source>
            <translation>지금 받지 않으면 곧 만료됩니다!</translation>
        </message>
        <message>
            <source>With Comments</source>
            <translation>메시지 함께 보내기</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>보내기</translation>
        </message>
        <message>
            <source>Send Directly</source>
            <translation>바로 보내기</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>알 수 없음</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>보낼 파일이 없습니다</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>한 번에 보낼 수 있는 최대 크기는 20GB입니다</translation>
        </message>
    </context>
    <context>
        <name>SendTotalFile</name>
        <message>
            <source>Total</source>
            <translation>합계</translation>
        </message>
        <message numerus="yes">
            <source>%n Folder</source>
            <translation>
                <numerusform>폴더 %n개</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n Folders</source>
            <translation>
                <numerusform>폴더 %n개</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n File</source>
            <translation>
                <numerusform>파일 %n개</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n Files</source>
            <translation>
                <numerusform>파일 %n개</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>Sender</name>
        <message>
            <source>The Key(%1) Has Expired</source>
            <translation>키(%1)가 만료되었습니다</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>네트워크 오류</translation>
        </message>
        <message>
            <source>Canceled</source>
            <translation>취소됨</translation>
        </message>
        <message>
            <source>error writing transfer information</source>
            <translation>전송 정보를 저장하지 못했습니다</translation>
        </message>
    </context>
    <context>
        <name>SettingAboutWidget</name>
        <message>
            <source>Parcelora For Windows Desktop</source>
            <translation>Windows 데스크톱용 Parcelora</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>버전 %1</translation>
        </message>
        <message>
            <source>Tell A Friend</source>
            <translation>친구에게 알리기</translation>
        </message>
        <message>
            <source>Parcelora Platform</source>
            <translation>Parcelora 플랫폼</translation>
        </message>
        <message>
            <source>Parcelora Social Channels</source>
            <translation>Parcelora 소셜 채널</translation>
        </message>
        <message>
            <source>Check For Update</source>
            <translation>업데이트 확인</translation>
        </message>
        <message>
            <source>Official Website</source>
            <translation>공식 웹사이트</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>문의하기</translation>
        </message>
        <message>
            <source>FAQ</source>
            <translation>자주 묻는 질문</translation>
        </message>
        <message>
            <source>Terms of Service &amp;&amp; Privacy Policy</source>
            <translation>서비스 약관 &amp;&amp; 개인정보 처리방침</translation>
        </message>
        <message>
            <source>No Update Found.
You Already Have The Lastest Version.</source>
            <translation>업데이트가 없습니다.
이미 최신 버전을 사용하고 있습니다.</translation>
        </message>
        <message>
            <source>New Version Is Available.
Do You Want To Update?
This Program Will Close If You Click Yes.</source>
            <translation>새 버전이 있습니다.
업데이트하시겠습니까?
예를 누르면 이 프로그램이 종료됩니다.</translation>
        </message>
    </context>
    <context>
        <name>SettingBottomBarWidget</name>
        <message>
            <source>OK</source>
            <translation>확인</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>적용</translation>
        </message>
    </context>
    <context>
        <name>SettingLeftBarWidget</name>
        <message>
            <source>Profile &amp;&amp; Account</source>
            <translation>프로필 &amp;&amp; 계정</translation>
        </message>
        <message>
            <source>Preference</source>
            <translation>환경 설정</translation>
        </message>
        <message>
            <source>Information</source>
            <translation>정보</translation>
        </message>
    </context>
    <context>
        <name>SettingPersonalWidget</name>
        <message>
            <source>Device Profile</source>
            <translation>기기 프로필</translation>
        </message>
        <message>
            <source>Profile Name</source>
            <translation>프로필 이름</translation>
        </message>
        <message>
            <source>Account</source>
            <translation>계정</translation>
        </message>
        <message>
            <source>User ID</source>
            <translation>사용자 ID</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>비밀번호</translation>
        </message>
        <message>
            <source>Delete Your Account</source>
            <translation>계정 삭제</translation>
        </message>
    </context>
    <context>
        <name>SettingSettingsWidget</name>
        <message>
            <source>Overwrite Existing File (Skip The Same File Name/Size)</source>
            <translation>기존 파일 덮어쓰기 (이름과 크기가 같은 파일은 건너뜀)</translation>
        </message>
        <message>
            <source>Preserve Original File Timestamp</source>
            <translation>원본 파일의 시간 정보 유지</translation>
        </message>
        <message>
            <source>Make Desktop Discoverable</source>
            <translation>주변 기기에서 이 PC 검색 허용</translation>
        </message>
        <message>
            <source>Launch Parcelora At System Boot</source>
            <translation>시스템 시작 시 Parcelora 실행</translation>
        </message>
        <message>
            <source>Close Button Moves Parcelora To Tray</source>
            <translation>닫기 버튼을 누르면 Parcelora를 트레이로 이동</translation>
        </message>
        <message>
            <source>Show Notification Pop-Up</source>
            <translation>알림 팝업 표시</translation>
        </message>
        <message>
            <source>Use mouse right click menu</source>
            <translation>마우스 오른쪽 클릭 메뉴 사용</translation>
        </message>
        <message>
            <source>Receive</source>
            <translation>받기</translation>
        </message>
        <message>
            <source>Download Path</source>
            <translation>다운로드 경로</translation>
        </message>
        <message>
            <source>Change Folder</source>
            <translation>폴더 변경</translation>
        </message>
        <message>
            <source>System</source>
            <translation>시스템</translation>
        </message>
        <message>
            <source>Open Directory</source>
            <translation>폴더 열기</translation>
        </message>
        <message>
            <source>Folder is unavailable for use</source>
            <translation>사용할 수 없는 폴더입니다</translation>
        </message>
    </context>
    <context>
        <name>SettingWidget</name>
        <message>
            <source>Setting</source>
            <translation>설정</translation>
        </message>
        <message>
            <source>It Has Been Applied</source>
            <translation>적용되었습니다</translation>
        </message>
        <message>
            <source>Invalid Profile</source>
            <translation>프로필 이름이 올바르지 않습니다</translation>
        </message>
        <message>
            <source>Error Changing Password</source>
            <translation>비밀번호를 변경하지 못했습니다</translation>
        </message>
        <message>
            <source>Password's Length Must Be At Least 8 Characters Long</source>
            <translation>비밀번호는 8자 이상이어야 합니다</translation>
        </message>
    </context>
    <context>
        <name>ShareLinkSelect</name>
        <message>
            <source>Share Link</source>
            <translation>링크 공유</translation>
        </message>
        <message>
            <source>Facebook</source>
            <translation>Facebook</translation>
        </message>
        <message>
            <source>Twitter</source>
            <translation>Twitter</translation>
        </message>
        <message>
            <source>Google+</source>
            <translation>Google+</translation>
        </message>
    </context>
    <context>
        <name>ShareLoadingWidget</name>
        <message>
            <source>Share Link</source>
            <translation>링크 공유</translation>
        </message>
        <message>
            <source>unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>파일 전송을 중지하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>ShareView</name>
        <message>
            <source>Shared Links</source>
            <translation>공유한 링크</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete All History?</source>
            <translation>모든 기록을 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>SlaveDragBG</name>
        <message>
            <source>Drop Files Here To Send</source>
            <translation>여기에 파일을 놓으면 보냅니다</translation>
        </message>
    </context>
    <context>
        <name>SlaveHomeView</name>
        <message>
            <source>Welcome To Parcelora!</source>
            <translation>Parcelora에 오신 것을 환영합니다!</translation>
        </message>
        <message>
            <source>Now You Can Send Files Across Any Platform.</source>
            <translation>이제 어떤 플랫폼으로도 파일을 보낼 수 있습니다.</translation>
        </message>
        <message>
            <source>Other Platform</source>
            <translation>다른 플랫폼</translation>
        </message>
    </context>
    <context>
        <name>Toast</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>파일 %1개 | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>TopBarHistory</name>
        <message>
            <source>Completed</source>
            <translation>완료됨</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>완료</translation>
        </message>
        <message>
            <source>Paused</source>
            <translation>일시 정지됨</translation>
        </message>
        <message>
            <source>Other Party Paused</source>
            <translation>상대방이 일시 정지함</translation>
        </message>
        <message>
            <source>Fail</source>
            <translation>실패</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>불러오는 중...</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be Downloaded.</source>
            <translation>삭제하시겠습니까? 삭제하면 더 이상 다운로드할 수 없습니다.</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.</source>
            <translation>삭제하시겠습니까? 삭제하면 상대방이 다운로드할 수 없습니다.</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This History?</source>
            <translation>이 기록을 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>TopBarNotification</name>
        <message>
            <source>Incoming Files</source>
            <translation>받을 파일</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>불러오는 중...</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete The Incoming File?</source>
            <translation>받을 파일을 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>TopBarSend24Info</name>
        <message>
            <source>Expired</source>
            <translation>만료됨</translation>
        </message>
        <message>
            <source>Exp.%1h %2m</source>
            <translation>만료 %1시간 %2분</translation>
        </message>
    </context>
    <context>
        <name>TopBarTransTask</name>
        <message>
            <source>Sending...</source>
            <translation>보내는 중...</translation>
        </message>
        <message>
            <source>Uploading...</source>
            <translation>업로드 중...</translation>
        </message>
        <message>
            <source>Receiving...</source>
            <translation>받는 중...</translation>
        </message>
        <message>
            <source>Downloading...</source>
            <translation>다운로드 중...</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>불러오는 중...</translation>
        </message>
    </context>
    <context>
        <name>TotalFileInfo</name>
        <message>
            <source>Files</source>
            <translation>개 파일</translation>
        </message>
    </context>
    <context>
        <name>TransTaskItem</name>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>파일 전송을 중지하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>TrayCreator</name>
        <message>
            <source>Menu</source>
            <translation>메뉴</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>열기</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
    </context>
    <context>
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>읽지 않은 메시지</translation>
        </message>
    </context>
    <context>
        <name>UpdateChecker</name>
        <message>
            <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
            <translation>새 버전이 있습니다.
업데이트하시겠습니까?
예를 누르면 이 프로그램이 종료됩니다.</translation>
        </message>
        <message>
            <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
            <translation>전송 중인 파일이 있습니다.
업데이트하려면 먼저 전송을 취소해 주세요.</translation>
        </message>
        <message>
            <source>The updater could not be started. Nothing was updated.</source>
            <translation>업데이트 프로그램을 시작하지 못했습니다. 아무것도 업데이트되지 않았습니다.</translation>
        </message>
    </context>
    <context>
        <name>Updater::MainWidget</name>
        <message>
            <source>Update Parcelora</source>
            <translation>Parcelora 업데이트</translation>
        </message>
        <message>
            <source>Update error</source>
            <translation>업데이트 오류</translation>
        </message>
        <message>
            <source>Parcelora cannot tell whether it or another update is running: this user has no private folder for its locks (XDG_RUNTIME_DIR). Nothing was installed.</source>
            <translation>Parcelora나 다른 업데이트가 실행 중인지 알 수 없습니다. 이 사용자에게는 잠금 파일을 둘 전용 폴더(XDG_RUNTIME_DIR)가 없습니다. 아무것도 설치하지 않았습니다.</translation>
        </message>
        <message>
            <source>The update information came over an unprotected connection and names an installer on another server. Nothing was downloaded.</source>
            <translation>업데이트 정보가 보호되지 않은 연결로 전달되었고 다른 서버의 설치 프로그램을 가리키고 있습니다. 아무것도 다운로드하지 않았습니다.</translation>
        </message>
        <message>
            <source>Parcelora is still running. Close it, then choose Retry to install the update.</source>
            <translation>Parcelora가 아직 실행 중입니다. Parcelora를 종료한 다음 [다시 시도]를 선택하면 업데이트를 설치합니다.</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>다시 시도</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
    </context>
    <context>
        <name>WaitRecverWidget</name>
        <message>
            <source>Waiting For Receiver</source>
            <translation>받는 사람을 기다리는 중</translation>
        </message>
        <message>
            <source>The Key Has Been Copied To Clipboard!</source>
            <translation>키가 클립보드에 복사되었습니다!</translation>
        </message>
        <message>
            <source>&lt;font color=#000000&gt;Please Let The Receiver Know The 6-Digit Key.&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;After (&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) The 6-Digit Key Will Expire.&lt;/font&gt;</source>
            <translation>&lt;font color=#000000&gt;받는 사람에게 6자리 키를 알려 주세요.&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;(&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) 후에 6자리 키가 만료됩니다.&lt;/font&gt;</translation>
        </message>
        <message>
            <source>unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>파일 전송을 중지하시겠습니까?</translation>
        </message>
        <message>
            <source>Share Link</source>
            <translation>링크 공유</translation>
        </message>
    </context>
    <context>
        <name>WindowMenuCreator</name>
        <message>
            <source>Window</source>
            <translation>창</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>최소화</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>확대/축소</translation>
        </message>
        <message>
            <source>Bring All To Front</source>
            <translation>모두 앞으로 가져오기</translation>
        </message>
        <message>
            <source>Parcelora</source>
            <translation>Parcelora</translation>
        </message>
    </context>
    <context>
        <name>main</name>
        <message>
            <source>The History Database Cannot Be Opened</source>
            <translation>기록 데이터베이스를 열 수 없습니다</translation>
        </message>
        <message>
            <source>Parcelora is still closing.
Try again in a moment.</source>
            <translation>Parcelora가 아직 종료 중입니다.
잠시 후 다시 시도하세요.</translation>
        </message>
        <message>
            <source>Parcelora is still starting.
Try again in a moment.</source>
            <translation>Parcelora가 아직 시작 중입니다.
잠시 후 다시 시도하세요.</translation>
        </message>
    </context>
</TS>
